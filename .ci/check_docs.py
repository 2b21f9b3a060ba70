#!/usr/bin/env python3
"""check_docs.py BUILD: what can be checked of the documents, from the root
of the checkout, with BUILD a configured build folder:

- every relative link of README.md and doc/*.md names a file or folder of
  the tree;
- doc/packaging.md names every cache setting the CMake files define;
- the documents name no Debian package with a toolchain version in it (the
  versions are stated once, in tools/versions.env; documents point to
  `bash tools/downloads --missing` instead);
- the manual page as configured in BUILD carries the project's version in
  its title line, and rendered by man (man-db) and by mandoc at the widths
  66, 80 and 120 shows each exact text of the dialogue on one line, between
  its quotation marks, with its own blanks.

Prints what it checked; exits 1 when anything fails."""
import glob
import os
import re
import subprocess
import sys

DOCS = ["README.md"] + sorted(glob.glob("doc/*.md"))
EXACT = ["Unesi broj-> ", "Apsolutna vrijednostbroja= ", "Apsolutna vrijednost broja= "]
WIDTHS = [66, 80, 120]
failures = []


def fail(message):
    failures.append(message)
    print("check_docs: " + message, file=sys.stderr)


def links():
    link = re.compile(r"\]\(([^)\s]+)\)")
    count = 0
    for doc in DOCS:
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        for target in link.findall(text):
            if re.match(r"[a-z]+:", target) or target.startswith("#"):
                continue
            path = os.path.normpath(os.path.join(os.path.dirname(doc), target.split("#")[0]))
            count += 1
            if not os.path.exists(path):
                fail(f"{doc}: the link {target} leads to nothing ({path})")
    print(f"check_docs: {count} relative links of {len(DOCS)} documents resolve")


def cmake_files():
    for root, dirs, files in os.walk("."):
        dirs[:] = [d for d in dirs if d not in ("build", ".git")]
        for name in files:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                yield os.path.join(root, name)


def options():
    # option(NAME, set(NAME ... CACHE TYPE, find_program(NAME, find_path(NAME;
    # INTERNAL ones are the configure step's own record, not settings.
    define = re.compile(r"\b(?:option|find_program|find_path)\(\s*(\w+)"
                        r"|\bset\(\s*(\w+)\s[^)]*?\bCACHE\s+(\w+)", re.S)
    names = set()
    for path in cmake_files():
        with open(path, encoding="utf-8") as f:
            for m in define.finditer(f.read()):
                if m.group(3) != "INTERNAL":
                    names.add(m.group(1) or m.group(2))
    with open("doc/packaging.md", encoding="utf-8") as f:
        packaging = f.read()
    missing = sorted(n for n in names if f"`{n}`" not in packaging)
    for name in missing:
        fail(f"doc/packaging.md does not name the cache setting {name}")
    print(f"check_docs: doc/packaging.md names the {len(names)} cache settings of the CMake files")


def versioned_packages():
    package = re.compile(r"\b(?:clang|clang\+\+|llvm|lld|libc\+\+|libc\+\+abi|g\+\+|gcc)-\d+\b"
                         r"|\blibstdc\+\+-\d+-dev\S*")
    for doc in DOCS:
        with open(doc, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for name in package.findall(line):
                    fail(f"{doc}:{number}: names {name}; point to tools/versions.env "
                         "or `bash tools/downloads --missing` instead")
    print("check_docs: the documents name no versioned toolchain package")


def manual(build):
    page = os.path.join(build, "doc", "apsolutna.1")
    version = ""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                version = line.strip().partition("=")[2]
    with open(page, encoding="utf-8") as f:
        title = f.readline()
    if f'"apsolutna {version}"' not in title:
        fail(f"{page}: the title line does not name apsolutna {version}: {title.strip()}")
    for width in WIDTHS:
        renderings = {
            "man": (["man", "-l", page], dict(os.environ, MANWIDTH=str(width), LC_ALL="C.UTF-8")),
            "mandoc": (["mandoc", "-T", "utf8", "-O", f"width={width}", page], None),
        }
        for tool, (command, env) in renderings.items():
            text = subprocess.run(command, env=env, check=True, capture_output=True,
                                  text=True).stdout
            text = re.sub(r".\x08", "", text)  # overstrike, should any be left
            lines = text.splitlines()
            for exact in EXACT:
                shown = [l.strip() for l in lines if f'"{exact}"' in l]
                if not shown:
                    fail(f"{tool} at width {width} does not show \"{exact}\" on one line with its blanks")
                else:
                    print(f"check_docs: {tool} width {width}: {shown[0]!r}")
    print(f"check_docs: {page}: apsolutna {version}; the exact texts whole at widths "
          + ", ".join(map(str, WIDTHS)))


def main():
    links()
    options()
    versioned_packages()
    manual(sys.argv[1])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
