# shellcheck shell=bash
# shellcheck disable=SC2034 # the values are read by the scripts that source it
# Sourced by .ci/run and the CI steps: how the steps share the processors,
# decided here alone.
#   cpus             every processor this may run on, in order (an array)
#   reserved         where there are three or more, the last of them: the
#                    reproducible step's build on one processor has it to
#                    itself, and then the bench times on it; else empty
#   shared           the others (all of them where none is reserved), as a
#                    taskset list, and shared_run, the command prefix that
#                    keeps a command on them (empty where none is reserved)
#   steps_at_once    the steps that .ci/run runs side by side: as many as
#                    processors where there are eight or more, else half as
#                    many, three at least (on two processors four at once
#                    crowd each other out, and two leave the other steps
#                    one at a time beside the reproducible step's clone);
#                    APSOLUTNA_CI_STEPS sets it
#   targets_at_once  the targets that .ci/cross and .ci/zig build and test
#                    side by side: two thirds of the processors, two at least
#   tests_at_once    the tests that one build runs side by side, one for each
#                    four processors, four at least (many of them wait on a
#                    terminal or a signal); CTEST_PARALLEL_LEVEL sets it
# Read from the kernel's list (such as 0-3,6), as it is before any package
# is installed.
cpus=()
for range in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr , ' '); do
  for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do cpus+=("$cpu"); done
done
unset range cpu
processors=${#cpus[@]}
reserved=
shared=$(IFS=,; echo "${cpus[*]}")
shared_run=()
if [ "$processors" -ge 3 ]; then
  reserved=${cpus[-1]}
  shared=$(IFS=,; echo "${cpus[*]:0:processors-1}")
  shared_run=(taskset -c "$shared")
fi
steps_at_once=${APSOLUTNA_CI_STEPS:-$((processors >= 8 ? processors : processors / 2 > 3 ? processors / 2 : 3))}
targets_at_once=$((processors * 2 / 3 > 2 ? processors * 2 / 3 : 2))
tests_at_once=${CTEST_PARALLEL_LEVEL:-$((processors / 4 > 4 ? processors / 4 : 4))}
