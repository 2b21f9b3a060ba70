#!/usr/bin/env python3
"""check_docs.py BUILD: what can be checked of the documents, from the root
of the checkout, with BUILD a configured build folder:

- every relative link of README.md and doc/*.md names a file or folder of
  the tree;
- doc/packaging.md names every cache setting the CMake files define;
- the documents name no Debian package with a toolchain version in it (the
  versions are stated once, in tools/versions.env; documents point to
  `bash tools/downloads --missing` instead);
- every command the documents give (their indented lines, a line ending
  in a backslash joined to the next; transcripts, whose first line starts
  with "$ ", aside) is in RUN, which the docs step runs as written (`--run`
  prints them, one a line), or in NOT_RUN with the reason it is not run;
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

# The dialogue's texts, from the one copy the tests read too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "tests", "dialogue"))
from texts import NEGATIVE, NOT_NEGATIVE, PROMPT  # noqa: E402

DOCS = ["README.md"] + sorted(glob.glob("doc/*.md"))
EXACT = [text.decode() for text in (PROMPT, NOT_NEGATIVE, NEGATIVE)]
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


# The commands that the docs step runs, as written, from the checkout's
# root: they install what the documents say to install (a no-op once the
# steps have) and set what they say to set.
RUN = [
    "apt-get install -y cmake ninja-build g++ googletest libgtest-dev python3 man-db dash zsh mksh",
    "apt-get install -y $(bash tools/downloads --missing)",
    "apt-get install -y build-essential debhelper cmake ninja-build",
]
# The others, each with the reason the docs step does not run it.
NOT_RUN = {
    "COMSPEC=true apsolutna < nums.txt":
        "an example on the reader's own file; dialogue.DialogueBytes runs the program so",
    "tar -xzf apsolutna-<version>-x86_64-linux.tar.gz":
        "<version> is the reader's; the downloads step unpacks every archive and runs it",
    "apsolutna-<version>-x86_64-linux/bin/apsolutna": "as above",
    "man -l apsolutna-<version>-x86_64-linux/share/man/man1/apsolutna.1.gz":
        "as above; the docs step renders the page with man -l",
    "cmake --preset release && cmake --build --preset release && ./build/release/apsolutna":
        "the program waits for a number and a key; the release step builds the same preset",
    "cmake --workflow --preset release": "the release step runs it as written",
    "cmake -S . -B build/arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake "
    "-DAPSOLUTNA_TARGET=aarch64-linux-gnu -DAPSOLUTNA_TESTS=OFF":
        "the cross step configures every target with that toolchain file, tests on",
    "cmake --build build/arm64": "as above",
    "cmake -S . -B build/musl -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/zig.cmake "
    "-DAPSOLUTNA_ZIG_TARGET=x86_64-linux-musl -DAPSOLUTNA_ZIG=\"$PWD/build/zig/package/zig\" "
    "-DAPSOLUTNA_GTEST_SOURCE_DIR=/usr/src/googletest":
        "the zig step configures and tests that target so, in build/zig-x86_64-linux-musl",
    "cmake --build build/musl && ctest --test-dir build/musl": "as above",
    "cmake -S . -B build/macos -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/zig.cmake "
    "-DAPSOLUTNA_ZIG_TARGET=aarch64-macos -DAPSOLUTNA_ZIG=\"$PWD/build/zig/package/zig\" "
    "-DAPSOLUTNA_TESTS=OFF":
        "the zig step builds that target, tests included, in build/zig-aarch64-macos",
    "cmake --build build/macos": "as above",
    "cmake -S . -B build -G \"Visual Studio 17 2022\" -A Win32 -DAPSOLUTNA_TESTS=OFF":
        "Visual Studio runs on Windows only",
    "cmake --build build --config Release": "as above",
    "cmake -S . -B build/mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake "
    "-DAPSOLUTNA_TESTS=OFF":
        "the mingw-i686 step configures the same in build/mingw-i686",
    "cmake --build build/mingw": "as above",
    "ctest --test-dir build/release --output-on-failure -R NAME -V": "NAME is the reader's",
    "cmake --preset release -DAPSOLUTNA_TESTDATA_DIR=/path/to/testdata":
        "the folder is the reader's; the release step runs the corpus test from the default one",
    "ctest --test-dir build/release -R numtext_differential_corpus": "as above",
    "bash tools/downloads": "the downloads step runs it, with --not-a-release (.ci/lib/downloads_command.sh)",
    "deb http://deb.debian.org/debian bookworm main": "a line of an apt sources file, not a command",
    "deb http://deb.debian.org/debian bookworm-updates main": "as above",
    "deb http://deb.debian.org/debian-security bookworm-security main": "as above",
    "git checkout \"$(awk '$1 == \"commit\" {print $2}' BUILDINFO)\"":
        "it needs a published BUILDINFO and moves the checkout to its commit",
    "awk '$1 == \"suite\" {print \"deb\", $2, $3, $4}' BUILDINFO | sort -u "
    ">/etc/apt/sources.list.d/buildinfo.list":
        "a step of the rebuild in a fresh root: it needs a published BUILDINFO and changes "
        "the machine's apt sources",
    "apt-get update": "as above: it changes the machine's apt lists, which .ci/run updates itself",
    "apt-get install -y git ca-certificates":
        "as above; .ci/run installs what every step needs",
    "git clone <the repository> apsolutna && cp BUILDINFO SHA256SUMS apsolutna/ && cd apsolutna":
        "as above: the repository is the reader's copy",
    "apt-get install -y --allow-downgrades $(bash tools/buildinfo.sh pins BUILDINFO)":
        "as above, and it changes the installed packages; tools/release_test.sh runs the pins "
        "on a machine of its own",
    "deb [check-valid-until=no] https://snapshot.debian.org/archive/debian-security/"
    "20250520T000000Z/ bookworm-security main":
        "a line of an apt sources file, not a command",
    "SOURCE_DATE_EPOCH=$(awk '$1 == \"SOURCE_DATE_EPOCH\" {print $2}' BUILDINFO) bash tools/downloads "
    "--not-a-release":
        "as above; the reproducible step makes the downloads again with the commit's time",
    "grep -v '  BUILDINFO$' SHA256SUMS | (cd build/dist && sha256sum -c)":
        "as above: it needs the published SHA256SUMS; the downloads step runs sha256sum -c on its own",
    "cmake --preset release && cmake --build --preset release":
        "the release step builds the same preset",
    "cmake --install build/release --prefix /opt/apsolutna":
        "it writes outside the checkout; install.relocated installs the build the same way",
    "rpmbuild -tb --nodeps --target aarch64-linux apsolutna-<version>.tar.gz":
        "the tarball is tools/packages' own, which runs it so for each machine; the packages "
        "step builds each .rpm again from the source package",
    "dpkg-source -x apsolutna_<version>.dsc && cd apsolutna-<version>":
        "the packages step unpacks the downloads' source package so, in a folder of its own",
    "DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -Pnocheck":
        "the packages step builds the unpacked source package so and compares the .deb files",
    "find_package(numtext 1.0 REQUIRED)":
        "a line of a CMake project; the packages step builds tests/install/consumer, which has it, "
        "against the installed apsolutna-dev",
    "target_link_libraries(app PRIVATE numtext::numtext)": "as above",
    "c++ -std=c++17 main.cpp $(pkg-config --cflags --libs numtext)":
        "it needs apsolutna-dev installed; the packages step builds tests/install/consumer/main.cpp "
        "so against the package installed in a root of its own",
}


def doc_commands():
    """(document, command) for each command the documents give."""
    for doc in DOCS:
        with open(doc, encoding="utf-8") as f:
            lines = f.read().split("\n")
        block = []
        for line in lines + [""]:
            if line.startswith("    ") and line.strip():
                block.append(line.strip())
                continue
            if block and not block[0].startswith("$ "):
                command = ""
                for part in block:
                    command += part
                    if command.endswith("\\"):
                        command = command[:-1].rstrip() + " "
                    else:
                        yield doc, command
                        command = ""
            block = []


def commands():
    given = list(doc_commands())
    for doc, command in given:
        if command not in RUN and command not in NOT_RUN:
            fail(f"{doc}: the command {command!r} is neither run by the docs step (RUN) "
                 "nor listed with the reason it is not (NOT_RUN) in .ci/check_docs.py")
    texts = {command for _, command in given}
    for command in RUN + list(NOT_RUN):
        if command not in texts:
            fail(f".ci/check_docs.py lists {command!r}, which no document gives")
    print(f"check_docs: the documents give {len(given)} commands: {len(RUN)} run by the "
          f"docs step, the others listed with the reason they are not")


def main():
    if sys.argv[1:] == ["--run"]:
        print("\n".join(RUN))
        return 0
    links()
    commands()
    options()
    versioned_packages()
    manual(sys.argv[1])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
