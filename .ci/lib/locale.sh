# shellcheck shell=bash
# Sourced by the CI steps that run the test suite.  comma_locale makes a
# locale whose decimal point is a comma (de_DE.UTF-8) in build/locale and
# names that folder in LOCPATH, for the test that shows the number reader
# unmoved by the C library's locale.  comma_locale big makes it in
# big-endian byte order, for programs built for such a processor, in
# build/locale-big.  want_locale notes (tools/apt.sh) the package it needs.
want_locale() {
  want /usr/share/i18n/locales/de_DE locales
}

comma_locale() {
  local order=${1:-} folder=$PWD/build/locale${1:+-$1}
  if [ ! -d "$folder/de_DE.UTF-8" ]; then
    mkdir -p "$folder"
    localedef ${order:+--$order-endian} -i de_DE -f UTF-8 "$folder/de_DE.UTF-8"
  fi
  LOCPATH=$folder
  export LOCPATH
}
