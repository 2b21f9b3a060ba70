# shellcheck shell=bash
# Sourced by the CI steps that run the test suite.  run_tests BUILD runs
# the tests of the build folder BUILD, tests_at_once at once
# (.ci/lib/processors.sh), and then shows the figures the tests print:
# ctest keeps a passing test's output in its log only.  run_tests BUILD
# ARG... picks the tests with those ctest arguments in place of
# --test-dir BUILD (such as --preset NAME, whose build folder is BUILD).
. .ci/lib/processors.sh

run_tests() {
  local build=$1
  shift
  [ $# -gt 0 ] || set -- --test-dir "$build"
  ctest "$@" --output-on-failure --no-tests=error -j "$tests_at_once"
  early_kill_figures "$build"
}

# early_kill_figures BUILD: what the dialogue tests of BUILD counted after
# killing the program early (runs, interpreters left), one line each.
early_kill_figures() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  grep -h '^early SIGKILL' "$log" | sed "s|^|ci: $1: |" || true
}
