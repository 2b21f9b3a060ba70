# shellcheck shell=bash
# Sourced: the one way a step finds the Debian packages it lacks and
# installs them.  want CHECK PACKAGE... notes the packages unless CHECK is
# there: a CHECK with a / in it is a path, which must exist; any other is a
# command, which must be a program on PATH (a folder or file of that name in
# the current folder does not count).  want_always PACKAGE... notes them
# with no check; list_noted lists the noted ones; install_wanted installs
# them, with one apt-get update and one apt-get install, as root only:
# anyone else is stopped with one line that names the packages and the
# command that installs them.  With APSOLUTNA_CI_WANTED=list in the
# environment, install_wanted lists them, one a line, and ends the script
# there: that is how .ci/run learns every step's packages.  So nothing a
# script does before install_wanted may act: it may read, look and note,
# but not write a file (in the tree, build/ included, or in the temporary
# folder), start a build or change the system.  tools/listing_test.sh
# checks that for every step.
# Each package fact is stated once, as a want_... helper below.
. tools/builds.sh
noted_packages=()

want() {
  local check=$1
  shift
  case $check in
    */*) [ -e "$check" ] || noted_packages+=("$@") ;;
    *) type -P "$check" >/dev/null || noted_packages+=("$@") ;;
  esac
}

want_always() {
  noted_packages+=("$@")
}

# The noted packages, each once, one a line.
list_noted() {
  if [ ${#noted_packages[@]} -gt 0 ]; then
    printf '%s\n' "${noted_packages[@]}" | sed '/^$/d' | sort -u
  fi
}

install_wanted() {
  local packages
  mapfile -t packages < <(list_noted)
  # Asked only for the list (.ci/run installs every step's at once).
  if [ "${APSOLUTNA_CI_WANTED:-}" = list ]; then
    if [ ${#packages[@]} -gt 0 ]; then printf '%s\n' "${packages[@]}"; fi
    exit 0
  fi
  if [ ${#packages[@]} -gt 0 ]; then
    if [ "$(id -u)" != 0 ]; then
      echo "ci: ${0##*/} needs Debian packages that only root can install: sudo apt-get install -y ${packages[*]}" >&2
      exit 1
    fi
    echo "ci: installing ${packages[*]}"
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${packages[@]}"
  fi
  noted_packages=()
}

# The tools of every build: CMake, Ninja, the C++ compiler, and Python for
# the tests.
want_build_tools() {
  want cmake cmake
  want ninja ninja-build
  want g++ g++
  want python3 python3
}

# The installed GoogleTest, for the builds of this machine's compiler and
# C++ library.
want_gtest() {
  want /usr/include/gtest/gtest.h googletest libgtest-dev
}

# GoogleTest's source (GTEST_SOURCE, tools/builds.sh), for the builds whose
# C++ library or processor the installed one does not fit.
want_gtest_source() {
  want "$GTEST_SOURCE/CMakeLists.txt" googletest
}

# The fast_float headers, for the reader's fast_float route.
want_fast_float() {
  want /usr/include/fast_float/fast_float.h libfast-float-dev
}

# The clang of LLVM_MAJOR (tools/versions.env).
want_clang() {
  want "clang++-$LLVM_MAJOR" "clang-$LLVM_MAJOR"
}

# g++'s 32-bit x86 libraries (g++ -m32).
want_multilib() {
  want "/usr/lib/gcc/x86_64-linux-gnu/$GCC_MAJOR/32/libstdc++.so" g++-multilib
}

# What a build of the .deb from debian/ needs: dpkg-buildpackage and the
# other tools of dpkg-dev (dpkg-buildflags and dpkg-architecture also give
# configure_deb its flags and the library's multiarch folder), debhelper,
# whose dh runs debian/rules, and build-essential, which every build of a
# source package depends on.
want_deb_tools() {
  want dpkg-buildpackage dpkg-dev
  want dh debhelper
  want /usr/share/build-essential/list build-essential
}

# The shells that the dialogue tests run the program under, as a job
# (dialogue.RealShells): every step that runs those tests wants them, so
# that none of its cases is skipped for want of a shell.
want_shells() {
  local shell
  for shell in bash dash zsh mksh; do want "$shell" "$shell"; done
}
