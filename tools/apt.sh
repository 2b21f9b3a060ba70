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
# there.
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
