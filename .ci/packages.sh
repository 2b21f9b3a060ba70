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

# Makes a locale whose decimal point is a comma (de_DE.UTF-8) in
# build/locale and names that folder in LOCPATH, for the test that shows the
# number reader unmoved by the C library's locale.
comma_locale() {
  need_packages /usr/share/i18n/locales/de_DE locales
  if [ ! -d build/locale/de_DE.UTF-8 ]; then
    mkdir -p build/locale
    localedef -i de_DE -f UTF-8 build/locale/de_DE.UTF-8
  fi
  LOCPATH=$PWD/build/locale
  export LOCPATH
}
