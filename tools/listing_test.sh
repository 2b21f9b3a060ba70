#!/usr/bin/env bash
# Nothing before install_wanted acts (tools/apt.sh): the listing run of
# every CI step (APSOLUTNA_CI_WANTED=list, as .ci/run makes it) and of
# tools/downloads --missing, in a fresh copy of the tracked tree, leaves
# that tree (a build/ folder included) and the temporary folder as they
# were: the same names, types, sizes, modes and times.  Run from anywhere;
# .ci/style runs it.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree/build" "$scratch/tmp"
echo kept >"$tree/build/kept"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$tree"

# Every entry of a folder, one a line.
state() {
  find "$1" -mindepth 1 -printf '%P %y %s %m %T@\n' | sort
}

# The steps: the bash scripts of .ci/ but .ci/run, which runs them.
mapfile -t steps < <(for file in .ci/*; do
  if [ -f "$file" ] && [ "$file" != .ci/run ] && head -n 1 "$file" | grep -qE '^#!.*\bbash$'; then
    echo "${file#.ci/}"
  fi
done)
failed=0
for step in "${steps[@]}" tools/downloads; do
  before_tree=$(state "$tree")
  before_tmp=$(state "$scratch/tmp")
  case $step in
    tools/downloads) command=(bash tools/downloads --missing) ;;
    *) command=(env APSOLUTNA_CI_WANTED=list bash ".ci/$step") ;;
  esac
  status=0
  (cd "$tree" && TMPDIR=$scratch/tmp "${command[@]}") >"$scratch/out" 2>&1 || status=$?
  after_tree=$(state "$tree")
  after_tmp=$(state "$scratch/tmp")
  if [ "$status" != 0 ]; then
    echo "listing: FAILED: ${command[*]}: status $status:" >&2
    cat "$scratch/out" >&2
    failed=1
  elif [ "$before_tree" != "$after_tree" ] || [ "$before_tmp" != "$after_tmp" ]; then
    echo "listing: FAILED: ${command[*]} acted before install_wanted; what it changed:" >&2
    diff <(echo "$before_tree") <(echo "$after_tree") | sed 's/^/  tree: /' >&2 || true
    diff <(echo "$before_tmp") <(echo "$after_tmp") | sed 's/^/  tmp: /' >&2 || true
    failed=1
  else
    echo "listing: ok: ${command[*]}: $(grep -c . "$scratch/out" || true) packages listed, nothing changed"
  fi
done
exit "$failed"
