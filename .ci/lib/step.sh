# shellcheck shell=bash
# Sourced first by every CI step: a command that fails and ends the step
# (set -e) ends its output with one line that names the step and that
# command.  Subshells and command substitutions inherit the trap (set -E)
# but leave the line to the step's own shell, so that it comes once; a job
# run side by side (.ci/lib/side_by_side.sh) writes it in its own log.
set -E
trap 'step_failed $? "$LINENO" "$BASH_COMMAND"' ERR

step_failed() {
  if [ "$BASHPID" = "${step_shell:-$$}" ]; then
    echo "ci: ${0##*/}: failed (status $1), line $2 of ${BASH_SOURCE[1]:-$0}: $3" >&2
  fi
}
