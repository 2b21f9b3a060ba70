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
- README.md's first screen, its first 40 lines, tells a user which file
  to take (by `uname -m`, each kind of download named) and gives the
  commands that check it and run it;
- no test's reason to skip is listed in README.md, and every place in the
  tests that skips (a dialogue group or harness helper, a GoogleTest case,
  a test program's skip exit, a test that CMake adds as skipped) is named
  in doc/contributing.md's "What a default run skips";
- the README's install line names the Debian package of every program its
  build, run, test and manual page commands run (`dpkg -S`), or a package
  that depends on it;
- the manual page as configured in BUILD carries the project's version in
  its title line, and rendered by man (man-db) and by mandoc at the widths
  66, 80 and 120 shows each exact text of the dialogue on one line, between
  its quotation marks, with its own blanks.

Prints what it checked; exits 1 when anything fails."""
import glob
import os
import re
import shutil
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
    "apt-get install -y git cmake ninja-build g++ googletest libgtest-dev python3 locales man-db "
    "dash zsh mksh",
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
    "sha256sum -c --ignore-missing SHA256SUMS":
        "SHA256SUMS is the reader's; the downloads step runs sha256sum -c in build/dist",
    "git clone <the repository> apsolutna && cd apsolutna":
        "the repository is the reader's copy; CI runs in a clone",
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
    "rpmbuild -bb --nodeps --target aarch64-linux --define \"_sourcedir $PWD\" apsolutna.recipe":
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


# The first screen of the README: what a user needs to get and run it.
FIRST_SCREEN = 40
FIRST_SCREEN_NAMES = ["uname -m", "_<arch>.deb", ".rpm", "-linux.tar.gz", "-macos.tar.gz",
                      "-win32.zip", "sha256sum -c", "tar -xzf", "bin/apsolutna"]


def first_screen():
    with open("README.md", encoding="utf-8") as f:
        screen = "".join(f.readlines()[:FIRST_SCREEN])
    for name in FIRST_SCREEN_NAMES:
        if name not in screen:
            fail(f"README.md's first {FIRST_SCREEN} lines do not name {name!r}")
    print(f"check_docs: README.md's first {FIRST_SCREEN} lines name the downloads and the "
          "commands that check and run them")


SKIP_CODE = re.compile(r"skipTest\(|SkipTest|unittest\.skip|skip_variable|\bSKIP(?:PED)?\b"
                       r"|SystemExit\(77\)")


def skip_places():
    """The names of the places in the tests that skip: the Python test files'
    classes and functions that skip (a main function by its file's name;
    the marks of the groups that CI skips and the runner that makes a group
    whose cases all skipped a skipped test aside),
    the GoogleTest cases with GTEST_SKIP, and the tests that CMake adds as
    skipped."""
    import ast
    for path in sorted(glob.glob("tests/**/*.py", recursive=True)):
        with open(path, encoding="utf-8") as f:
            source = f.read()
        for node in ast.parse(source).body:
            if isinstance(node, (ast.ClassDef, ast.FunctionDef)) and \
                    SKIP_CODE.search(ast.get_source_segment(source, node)):
                if node.name == "main":
                    yield path, os.path.splitext(os.path.basename(path))[0]
                elif node.name not in ("timing_group", "long_read", "run_groups"):
                    yield path, node.name
    test = re.compile(r"^(?:TEST|TEST_P|TEST_F)\((\w+),\s*(\w+)\)", re.M)
    for path in sorted(glob.glob("tests/*.cpp")):
        with open(path, encoding="utf-8") as f:
            source = f.read()
        starts = [(m.start(), f"{m.group(1)}.{m.group(2)}") for m in test.finditer(source)]
        for i, (start, name) in enumerate(starts):
            end = starts[i + 1][0] if i + 1 < len(starts) else len(source)
            if "GTEST_SKIP" in source[start:end]:
                yield path, name.split(".")[0] if "TEST_P" in source[start:start + 8] else name
    with open("tests/CMakeLists.txt", encoding="utf-8") as f:
        for name in re.findall(r'message\(STATUS "([\w.$}{]+): \$\{apsolutna_why\}"\)', f.read()):
            yield "tests/CMakeLists.txt", name.split(".")[-1]


def skips():
    with open("doc/contributing.md", encoding="utf-8") as f:
        text = f.read()
    start = text.find("## What a default run skips")
    section = text[start:text.find("\n## ", start + 1)] if start >= 0 else ""
    if not section:
        fail("doc/contributing.md has no section \"What a default run skips\"")
    places = sorted(set(skip_places()))
    for path, name in places:
        # A GoogleTest case may be named by its suite, as "the `Suite` cases".
        if name not in section and f"`{name.split('.')[0]}`" not in section:
            fail(f"{path}: {name} skips somewhere, and doc/contributing.md's "
                 "\"What a default run skips\" does not name it")
    with open("README.md", encoding="utf-8") as f:
        readme = f.read()
    for path, name in places:
        if re.search(rf"\b{re.escape(name)}\b", readme):
            fail(f"README.md names {name}, a test that skips: its reasons are doc/contributing.md's")
    print(f"check_docs: doc/contributing.md names each of the {len(places)} places in the tests "
          "that skip, and README.md none")


# The programs that the README's Debian commands run: its build, run, test
# and manual page commands, and what the presets build and test with.
README_PROGRAMS = ["cmake", "ninja", "g++", "python3", "man", "git", "localedef", "dash", "zsh",
                   "mksh"]
README_FILES = ["/usr/include/gtest/gtest.h", "/usr/src/googletest",
                "/usr/share/i18n/locales/de_DE"]


def install_line():
    line = next(c for c in RUN if c.startswith("apt-get install -y git "))
    named = set(line.split()[3:])
    # Debian's own programs, not those of another PATH (a python3 of its own).
    paths = [shutil.which(p, path="/usr/bin:/bin:/usr/sbin:/sbin") or p
             for p in README_PROGRAMS] + README_FILES
    for path in paths:
        # dpkg knows a file by the path its package gave, with or without
        # the /usr that a merged /usr puts before /bin.
        real = os.path.realpath(path)
        for name in dict.fromkeys([path, re.sub(r"^/usr(?=/s?bin/)", "", path), real,
                                   re.sub(r"^/usr(?=/s?bin/)", "", real)]):
            found = subprocess.run(["dpkg", "-S", name], capture_output=True, text=True)
            if found.returncode == 0:
                break
        if found.returncode != 0:
            fail(f"dpkg -S finds no package of {path}, which the README's commands use")
            continue
        package = found.stdout.split(":")[0].split(",")[0].strip()
        if package in named:
            continue
        # A package that one of the named ones depends on is installed with it.
        depends = subprocess.run(["dpkg-query", "-W", "-f=${Pre-Depends}, ${Depends}\n",
                                  *sorted(named)], capture_output=True, text=True).stdout
        if not re.search(rf"(^|[ ,|]){re.escape(package)}([ ,:(]|$)", depends, re.M):
            fail(f"README.md's install line does not name {package}, the package of {path}")
    print(f"check_docs: README.md's install line holds the package of each of {len(paths)} "
          "programs and files its commands use")


def main():
    if sys.argv[1:] == ["--run"]:
        print("\n".join(RUN))
        return 0
    links()
    commands()
    first_screen()
    skips()
    install_line()
    options()
    versioned_packages()
    manual(sys.argv[1])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
