# shellcheck shell=bash
# Sourced by the CI steps that run the test suite.  run_tests BUILD runs
# the tests of the build folder BUILD, tests_at_once at once
# (.ci/lib/processors.sh), and then shows the figures the tests print:
# ctest keeps a passing test's output in its log only.  run_tests BUILD
# ARG... picks the tests with those ctest arguments in place of
# --test-dir BUILD (such as --preset NAME, whose build folder is BUILD).
. .ci/lib/processors.sh

# The differential tests' cases and expected results, computed once for
# every build's run (tests/reference/differential.py: --cache); only the
# probe of each build runs again.
APSOLUTNA_DIFFERENTIAL_CACHE=$PWD/build/differential-cache
export APSOLUTNA_DIFFERENTIAL_CACHE

run_tests() {
  local build=$1
  shift
  [ $# -gt 0 ] || set -- --test-dir "$build"
  ctest "$@" --output-on-failure --no-tests=error -j "$tests_at_once"
  early_kill_figures "$build"
}

# skip_timing_groups REASON: the dialogue tests' timing groups (those
# marked @timing_group in tests/dialogue/dialogue_test.py: the pause's long
# runs against the system) skip, with REASON, in the tests run after it.
# They run in the builds where what they test differs: each C library
# (.ci/release for glibc, .ci/zig for musl), this machine's processor at
# both word sizes (.ci/release, .ci/x86-32), and under qemu-user one
# processor of each word size and byte order, those of timing_targets.
# The others call this, each with its reason.
skip_timing_groups() {
  APSOLUTNA_SKIP_TIMING_GROUPS=$1
  export APSOLUTNA_SKIP_TIMING_GROUPS
}

# skip_long_reads REASON: the reads of fields longer than 2^31 characters
# (the number tests' HugeFields, the dialogue tests' HugeInput) skip, with
# REASON, in the tests run after it.  What they test is the word size of
# the counts, which this machine's processor has at both sizes (.ci/release,
# and .ci/x86-32, whose build traps a signed overflow: a 32-bit count is the
# first to overflow); under qemu-user they take two minutes of processor
# time for each processor, and the steps that run them there call this, as
# do .ci/fast-float, whose route gathers the fields as theirs does (only the
# conversion of the kept digits differs), and .ci/sanitizers, where they
# took two minutes of processor time to find what short fields find.
skip_long_reads() {
  APSOLUTNA_SKIP_LONG_READS=$1
  export APSOLUTNA_SKIP_LONG_READS
}
# long_reads_here: the reason that the steps under qemu-user give.
# shellcheck disable=SC2034 # read by the steps that source this
long_reads_here="this machine's processor runs them at both word sizes (.ci/lib/tests.sh)"

# timing_targets: the emulated processors that run the timing groups, one
# of each word size and byte order: arm64 (64-bit, little), armhf (32-bit,
# little) and s390x (64-bit, big).  The other emulated ones (ppc64el,
# mips64el, riscv64) repeat arm64's.  .ci/deb-suite runs these three as
# their .deb builds are, and .ci/cross where they are named to it.
# shellcheck disable=SC2034 # read by the steps that source this
timing_targets="arm64 armhf s390x"

# early_kill_figures BUILD: what the dialogue tests of BUILD counted after
# killing the program, early or at the pause (runs, interpreters left,
# pauses that outlived the promise, terminals left changed), one line each.
early_kill_figures() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  grep -hE '^(early )?SIGKILL' "$log" | sed "s|^|ci: $1: |" || true
}
