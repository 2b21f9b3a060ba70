# shellcheck shell=bash
# Sourced: the one way a step finds the Debian packages it lacks and
# installs them.  want CHECK PACKAGE... notes the packages unless CHECK, a
# command or a path, is there; want_packages PACKAGE... notes them as they
# are; wanted lists the noted ones; install_wanted installs them, with one
# apt-get update and one apt-get install.
wanted_packages=()

want() {
  local check=$1
  shift
  if ! command -v "$check" >/dev/null 2>&1 && [ ! -e "$check" ]; then
    wanted_packages+=("$@")
  fi
}

want_packages() {
  wanted_packages+=("$@")
}

# The noted packages, each once, one a line.
wanted() {
  if [ ${#wanted_packages[@]} -gt 0 ]; then
    printf '%s\n' "${wanted_packages[@]}" | sed '/^$/d' | sort -u
  fi
}

install_wanted() {
  local packages
  mapfile -t packages < <(wanted)
  if [ ${#packages[@]} -gt 0 ]; then
    echo "ci: installing ${packages[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}"
  fi
  wanted_packages=()
}

# The tools of every build: CMake, Ninja, the C++ compiler, and Python for
# the tests.
want_build_tools() {
  want cmake cmake
  want ninja ninja-build
  want g++ g++
  want python3 python3
}
