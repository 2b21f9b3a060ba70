# shellcheck shell=bash
# Sourced by .ci/run and the CI steps that run independent jobs side by
# side.  side_by_side LOGS LIMIT NAME... runs the caller's function
# "job NAME" for each NAME in the background, at most LIMIT at once and in
# the order named, each with its output (and no input) in LOGS/NAME.log.  A
# job named in the array "after" (after[NAME]="OTHER...") starts only once
# those others have passed, and is not run when one of them failed.  In the
# order named, each job's log is shown as soon as the job has ended: its
# "ci: " lines when it passed, the whole log when it failed.  It fails when
# any job failed or was not run.  The names in the array start_first
# start before the others, wherever they are shown.  Call it as a command
# of its own, never in a condition or a && or || list: there bash ignores
# set -e in the jobs as well, and a job's failing command would not end it.
declare -A after=()
start_first=()

side_by_side() {
  local logs=$1 limit=$2 name other ready shown=0 failed=0
  local -a names running
  local -A pid=() status=()
  shift 2
  names=("$@")
  mkdir -p "$logs"
  while [ "$shown" -lt ${#names[@]} ]; do
    # Start what may start: in order, up to the limit.
    for name in "${start_first[@]}" "${names[@]}"; do
      if [ -n "${pid[$name]:-}" ] || [ -n "${status[$name]:-}" ]; then continue; fi
      ready=yes
      for other in ${after[$name]:-}; do
        case ${status[$other]:-} in
          0) ;;
          "") ready=no ;;
          *) ready=no status[$name]="not run: $other failed" ;;
        esac
      done
      mapfile -t running < <(jobs -rp)
      if [ "$ready" = yes ] && [ ${#running[@]} -lt "$limit" ]; then
        (
          # shellcheck disable=SC2034 # read by step_failed (.ci/lib/step.sh)
          step_shell=$BASHPID
          job "$name"
        ) >"$logs/$name.log" 2>&1 </dev/null &
        pid[$name]=$!
      fi
    done
    # Show, in order, each job that has ended.
    while [ "$shown" -lt ${#names[@]} ]; do
      name=${names[$shown]}
      if [ -z "${status[$name]:-}" ]; then
        if [ -z "${pid[$name]:-}" ] || kill -0 "${pid[$name]}" 2>/dev/null; then break; fi
        # wait PID gives the status of a job that wait -n has reaped too.
        status[$name]=0
        wait "${pid[$name]}" || status[$name]=$?
      fi
      case ${status[$name]} in
        0) grep '^ci: ' "$logs/$name.log" || true ;;
        not\ run:*) echo "ci: $name ${status[$name]}" >&2; failed=1 ;;
        *)
          cat "$logs/$name.log"
          echo "ci: $name failed (status ${status[$name]}): its whole output is above, and in $logs/$name.log" >&2
          failed=1
          ;;
      esac
      shown=$((shown + 1))
    done
    # Then wait for any job to end, and note each that has.
    if [ "$shown" -lt ${#names[@]} ]; then
      wait -n || true
      for name in "${!pid[@]}"; do
        if [ -z "${status[$name]:-}" ] && ! kill -0 "${pid[$name]}" 2>/dev/null; then
          status[$name]=0
          wait "${pid[$name]}" || status[$name]=$?
        fi
      done
    fi
  done
  return "$failed"
}
