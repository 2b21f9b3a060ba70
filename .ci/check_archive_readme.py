#!/usr/bin/env python3
"""check_archive_readme.py ARCHIVE...: each download's README is written for
its own system, the one its name ends with:

- a .tar.gz download (-linux or -macos) holds README at the top of its one
  folder, and every path that README names (bin/..., libexec/...,
  share/...) is in the archive;
- a .zip download (Windows) holds README.txt at the top of its one folder;
- each README says what its system needs said and names nothing that
  belongs to another system (FACTS below).  Blanks and line ends count as
  one blank, so a phrase may be wrapped.

Prints what it checked; exits 1 on the first archive that fails."""
import re
import sys
import tarfile
import zipfile

# A path as the README writes it: from one of the install folders on, not
# part of a longer path such as $HOME/apsolutna/bin.
PATH = re.compile(r"(?<![\w/$.~-])((?:bin|libexec|share)(?:/[\w.+-]+)*)/?")

# For each system, as its download's name ends: what its README must say,
# and what it must not.
FACTS = {
    "-linux.tar.gz": {
        "says": ["bin/apsolutna", "libexec/apsolutna/cmd.exe", "linked statically",
                 "man -l share/man/man1/apsolutna.1.gz"],
        "not": ["macOS", "xattr", "quarantine", "Finder", "Windows protected"],
    },
    "-macos.tar.gz": {
        "says": ["universal", "xattr -dr com.apple.quarantine", "Control-click bin/apsolutna",
                 "libexec/apsolutna/cmd.exe", "MANPATH"],
        "not": ["Linux", "Debian", "Ubuntu", "man-db", "linked statically"],
    },
    ".zip": {
        "says": ["Windows protected your PC", "More info", "Run anyway", "Properties",
                 "Unblock", "SHA256SUMS", "Get-FileHash -Algorithm SHA256",
                 "certutil -hashfile"],
        "not": ["Linux", "macOS", "xattr", "Debian", "man -l"],
    },
}


def system_of(archive):
    for ending in FACTS:
        if archive.endswith(ending):
            return ending
    return None


def members(archive):
    """The names in ARCHIVE, and a function that reads one of them."""
    if archive.endswith(".zip"):
        z = zipfile.ZipFile(archive)
        return {n.rstrip("/") for n in z.namelist()}, z.read
    tar = tarfile.open(archive)
    return {m.name.rstrip("/") for m in tar.getmembers()}, lambda n: tar.extractfile(n).read()


def check(archive):
    ending = system_of(archive)
    if ending is None:
        return f"{archive}: no system known for this name (one of {', '.join(FACTS)})"
    names, read = members(archive)
    tops = {name.split("/")[0] for name in names}
    if len(tops) != 1:
        return f"{archive}: not one top folder: {sorted(tops)}"
    top = tops.pop()
    readme = f"{top}/README.txt" if ending == ".zip" else f"{top}/README"
    if readme not in names:
        return f"{archive}: no {readme}"
    text = read(readme).decode("ascii")

    flat = " ".join(text.split())
    facts = FACTS[ending]
    unsaid = [f for f in facts["says"] if f not in flat]
    foreign = [f for f in facts["not"] if f in flat]
    if unsaid or foreign:
        wrong = ([f"does not say {unsaid}"] if unsaid else []) + \
                ([f"names {foreign}, of another system"] if foreign else [])
        return f"{archive}: {readme} " + " and ".join(wrong)
    checked = f"says {len(facts['says'])} facts of its system, names none of {facts['not']}"

    if ending != ".zip":
        paths = sorted(set(PATH.findall(text)))
        missing = [p for p in paths if f"{top}/{p}" not in names]
        if not paths or missing:
            return f"{archive}: {readme} names paths that are not in it: {missing or 'none at all'}"
        checked += f"; names {len(paths)} paths, all there: {' '.join(paths)}"
    print(f"{archive}: {readme} {checked}")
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
