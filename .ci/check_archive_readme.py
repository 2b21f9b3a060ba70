#!/usr/bin/env python3
"""check_archive_readme.py ARCHIVE...: each .tar.gz download holds README at
the top of its one folder, and every path that README names (bin/...,
libexec/..., share/...) is in the archive.  Prints what it checked; exits 1
on the first archive that fails."""
import re
import sys
import tarfile

# A path as the README writes it: from one of the install folders on, not
# part of a longer path such as $HOME/apsolutna/bin.
PATH = re.compile(r"(?<![\w/$.~-])((?:bin|libexec|share)(?:/[\w.+-]+)*)/?")


def check(archive):
    with tarfile.open(archive) as tar:
        names = {m.name.rstrip("/") for m in tar.getmembers()}
        tops = {name.split("/")[0] for name in names}
        if len(tops) != 1:
            return f"{archive}: not one top folder: {sorted(tops)}"
        top = tops.pop()
        member = tar.extractfile(f"{top}/README") if f"{top}/README" in names else None
        if member is None:
            return f"{archive}: no {top}/README"
        text = member.read().decode("ascii")
    paths = sorted(set(PATH.findall(text)))
    missing = [p for p in paths if f"{top}/{p}" not in names]
    if not paths or missing:
        return f"{archive}: {top}/README names paths that are not in it: {missing or 'none at all'}"
    print(f"{archive}: {top}/README names {len(paths)} paths, all there: {' '.join(paths)}")
    return None


def main():
    for archive in sys.argv[1:]:
        error = check(archive)
        if error:
            print(error, file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
