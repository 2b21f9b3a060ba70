# Sourced by the CI steps: need_packages CHECK PACKAGE... installs the
# Debian packages when the command or file CHECK is missing.
need_packages() {
  local check=$1
  shift
  if [ -e "$check" ] || command -v "$check" >/dev/null 2>&1; then
    return 0
  fi
  echo "ci: installing $*"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
}

# The tools every build step uses.
need_packages cmake cmake
need_packages ninja ninja-build
need_packages python3 python3
