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
  # Made aside and moved in whole, as steps run side by side may make it
  # at once: the first one in is kept.
  if [ ! -d "$folder/de_DE.UTF-8" ]; then
    mkdir -p "$folder"
    localedef ${order:+--$order-endian} -i de_DE -f UTF-8 "$folder/made-$BASHPID"
    if ! mv -T "$folder/made-$BASHPID" "$folder/de_DE.UTF-8" 2>/dev/null; then
      rm -rf "$folder/made-$BASHPID"
      [ -d "$folder/de_DE.UTF-8" ] || { echo "ci: $folder/de_DE.UTF-8 could not be made" >&2; return 1; }
    fi
  fi
  LOCPATH=$folder
  export LOCPATH
}
