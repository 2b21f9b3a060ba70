# shellcheck shell=bash
# Figures the tests print, shown in CI's output: ctest keeps a passing
# test's output in its log only.

# early_kill_figures BUILD: what the dialogue tests of BUILD counted after
# killing the program early (runs, interpreters left), one line each.
early_kill_figures() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  grep -h '^early SIGKILL' "$log" | sed "s|^|ci: $1: |" || true
}
