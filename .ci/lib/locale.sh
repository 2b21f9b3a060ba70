# shellcheck shell=bash
# Sourced by the CI steps that run the test suite.  want_locale notes
# (tools/apt.sh) the package of the sources from which the build makes the
# locale with a decimal comma that a test of the number reader loads
# (tests/CMakeLists.txt).
want_locale() {
  want /usr/share/i18n/locales/de_DE locales
}
