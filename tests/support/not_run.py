#!/usr/bin/env python3
"""What the tests did not run, and why, for the list at the end of a ctest run.

ctest shows nothing of a test that passed, and of one that skipped whole
only its name.  So every test that leaves something out, whole or in part,
adds a line for each thing to the file that the build names in
APSOLUTNA_NOT_RUN: the test (APSOLUTNA_TEST, or its own name), what it left
out and why.  The GoogleTest programs do the same (not_run.cpp).  The build
folder's CTestCustom.cmake removes the file before the tests and runs this
file after them, which prints the lines:

  not_run.py FILE                 prints FILE's lines, if any
  not_run.py skip REASON          notes REASON for the test APSOLUTNA_TEST and
                                  exits 77 (a test that cannot run here at all)
"""

import os
import sys

SKIPPED = 77  # the exit status by which a test tells ctest that it skipped


def note(reason, what=None, test=None):
    """Notes that `what` (a case; the whole test when None) of the test
    `test` (APSOLUTNA_TEST when None) did not run, for `reason`.  Nothing
    where the build names no file (a test run by hand)."""
    path = os.environ.get("APSOLUTNA_NOT_RUN")
    if not path:
        return
    test = test or os.environ.get("APSOLUTNA_TEST") or "a test"
    line = ": ".join(part for part in (test, what, " ".join(str(reason).split())) if part)
    # One write in append mode: the lines of tests run side by side do not mix.
    fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, (line + "\n").encode(errors="replace"))
    finally:
        os.close(fd)


def show(path):
    """Prints the lines of `path`, under a heading, where there are any."""
    try:
        with open(path, errors="replace") as f:
            lines = sorted(set(f.read().splitlines()))
    except FileNotFoundError:
        return
    if lines:
        print("\nWhat the tests left out, and why (%s):" % path)
        for line in lines:
            print("\t" + line)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "skip":
        print("skipped: " + sys.argv[2])
        note(sys.argv[2])
        sys.exit(SKIPPED)
    if len(sys.argv) == 2:
        show(sys.argv[1])
        sys.exit(0)
    sys.exit("usage: not_run.py FILE | not_run.py skip REASON")
