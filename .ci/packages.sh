# Sourced by the CI steps: need_packages CHECK PACKAGE... installs the
# Debian packages when the command or file CHECK is missing;
# install_packages PACKAGE... installs them as they are.
install_packages() {
  echo "ci: installing $*"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
}

need_packages() {
  local check=$1
  shift
  if [ -e "$check" ] || command -v "$check" >/dev/null 2>&1; then
    return 0
  fi
  install_packages "$@"
}

# The tools every build step uses.
need_packages cmake cmake
need_packages ninja ninja-build
need_packages python3 python3

# Makes a locale whose decimal point is a comma (de_DE.UTF-8) in
# build/locale and names that folder in LOCPATH, for the test that shows the
# number reader unmoved by the C library's locale.  comma_locale big makes
# it in big-endian byte order, for programs built for such a processor, in
# build/locale-big.
comma_locale() {
  local order=${1:-} folder=$PWD/build/locale${1:+-$1}
  need_packages /usr/share/i18n/locales/de_DE locales
  if [ ! -d "$folder/de_DE.UTF-8" ]; then
    mkdir -p "$folder"
    localedef ${order:+--$order-endian} -i de_DE -f UTF-8 "$folder/de_DE.UTF-8"
  fi
  LOCPATH=$folder
  export LOCPATH
}
