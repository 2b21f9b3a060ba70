#!/usr/bin/env bash
# The cases of want (tools/apt.sh): which checks note their packages.  Run
# from anywhere; .ci/style runs it.  Each case runs in a scratch folder
# whose PATH holds only the program "present", with a folder and a file
# named like commands that are not on PATH.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
. tools/apt.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/cwd/cmake"
printf '#!/bin/sh\n' >"$scratch/bin/present"
cp "$scratch/bin/present" "$scratch/cwd/loose"
chmod +x "$scratch/bin/present" "$scratch/cwd/loose"

# check  noted (yes/no)  what the case shows
cases=(
  "present      no   a command on PATH"
  "absent       yes  a command that is nowhere"
  "cmake        yes  a command that is also a folder in the current folder"
  "loose        yes  a command that is only a program in the current folder"
  "./cmake      no   a relative path that exists"
  "$scratch/bin/present no  an absolute path that exists"
  "/nonexistent/cmake   yes a path that does not exist"
)
failed=0
for case in "${cases[@]}"; do
  read -r check expected what <<<"$case"
  noted=$(
    cd "$scratch/cwd"
    path=$PATH
    PATH=$scratch/bin want "$check" the-package
    PATH=$path list_noted
  )
  case $noted in the-package) got=yes ;; "") got=no ;; *) got="unexpected: $noted" ;; esac
  if [ "$got" = "$expected" ]; then
    echo "want: ok: $check ($what): noted $got"
  else
    echo "want: FAILED: $check ($what): noted $got, expected $expected" >&2
    failed=1
  fi
done
exit "$failed"
