#!/usr/bin/env python3
"""The Debian packages that the downloads are made with, found from what
the downloads command runs, never from a list of packages.

    buildinfo.py packages --tool NAME... --build DIR[=TARGET,...]...
        The lines of BUILDINFO that name the apt suites and the packages,
        and on standard error a warning that names each of those packages
        that is not at its candidate version.  The files it finds:
        - each tool named (a program on PATH), and each program that a build
          folder's commands for those targets run (ninja -t commands), with
          the helper programs of each compile (the compiler's -###) and each
          link (the link run again, with -v, into a scratch file);
        - the headers of those compiles (ninja -t deps) and the inputs of
          those links (the linker's --trace);
        - for each program, the links of its name, the libraries it loads
          (ldd), the interpreter of a script, the modules a Perl script
          loads, and the data a tool reads that no library shows: CMake's
          modules and what its cache names (the project's tools, the
          linker it asks about, package configurations, source trees), the
          magic database of file, the plugins of the BFD programs, the
          loader's configuration and the libraries that dpkg-shlibdeps
          looks at, the release files and the time zone.
        A build folder that is not there yet adds nothing, so that the
        warning can come before the build from what is known then.
    buildinfo.py traced FILE
        The packages whose files the processes traced into FILE (strace -f
        -q -o FILE) ran or opened, one a line, leaving out what only the
        programs of the packages in NOT_SHAPING ran or opened, and what
        this program ran to gather BUILDINFO.
    buildinfo.py pins BUILDINFO
        NAME=VERSION for each package of BUILDINFO whose version the suites
        that apt lists hold, one a line, for apt-get install; on standard
        error, those they do not hold.

The files of the checkout (the current folder) and of /tmp, /proc, /sys and
/dev are never a package's.
"""

import email.utils
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from datetime import timezone

# Packages whose programs the downloads command runs but which decide no
# byte of a download: the shells and the file tools that run the command
# and move its files unchanged, git (the commit and its time, which BUILDINFO
# names itself), Python (it checks zig's SHA-512), npm and Node.js (they
# fetch zig, checked by that SHA-512), ninja, which only runs the
# commands of the build, and apt with gpgv and gpgconf, which fetch the
# libc6 packages of the other Debian architectures for tools/packages and
# check them against the archive's signature: the versions they fetched
# decide the Depends lines, and BUILDINFO names them on its libc6 lines.
NOT_SHAPING = {
    "bash", "dash", "coreutils", "sed", "grep", "mawk", "gawk", "findutils",
    "diffutils", "util-linux", "git", "python3.11-minimal", "python3-minimal",
    "nodejs", "npm", "ninja-build", "strace", "apt", "gpgv", "gpgconf",
}

CHECKOUT = os.getcwd()
# How this program's own run shows in a trace: its name among the words of
# an execve.
GATHERING = '"tools/buildinfo.py"'

PRIVATE = ("/tmp/", "/proc/", "/sys/", "/dev/")


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, errors="replace", check=False)


def counts(path):
    """Whether PATH can be a file of a package."""
    path = os.path.normpath(path)
    return not (path == CHECKOUT or path.startswith(CHECKOUT + os.sep) or path.startswith(PRIVATE))


def link_chain(path):
    """PATH and each path that its links lead to, in turn, from the root (a
    relative PATH, such as the linker names a build's own files, is the
    checkout's)."""
    chain = []
    path = os.path.abspath(path)
    while path not in chain and len(chain) < 40:
        chain.append(path)
        if not os.path.islink(path):
            break
        path = os.path.normpath(os.path.join(os.path.dirname(path), os.readlink(path)))
    real = os.path.realpath(chain[0])
    if real not in chain:
        chain.append(real)
    return chain


def spellings(path):
    """The names dpkg may know PATH by: as given, and with /usr or without,
    where / and /usr share their folders."""
    names = {path}
    for top in ("/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/libx32/"):
        if path.startswith(top):
            names.add("/usr" + path)
        if path.startswith("/usr" + top):
            names.add(path[len("/usr"):])
    return names


class Finder:
    """The files the downloads are made with, gathered as they are found."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.files = set()
        self.programs = set()

    def add_file(self, path):
        if not os.path.isfile(path):
            return
        for name in link_chain(path):
            if counts(name):
                self.files.add(name)

    def add_program(self, path):
        found = path if "/" in path else shutil.which(path)
        if not found or not os.path.isfile(found):
            return
        real = os.path.realpath(found)
        if real in self.programs or not counts(real):
            return
        self.programs.add(real)
        self.add_file(found)
        with open(real, "rb") as f:
            start = f.read(256)
        if start.startswith(b"#!"):
            interpreter = start[2:].split(b"\n")[0].split()
            if interpreter:
                self.add_program(interpreter[0].decode())
                if os.path.basename(interpreter[0]).startswith(b"perl"):
                    self.add_perl_modules(interpreter[0].decode(), real)
        elif start.startswith(b"\x7fELF"):
            # ldd lists the loader and every library, each with its path; a
            # program of the binutils' BFD library loads every plugin in
            # its folder.
            for line in run(["ldd", real]).stdout.splitlines():
                for word in line.split():
                    if word.startswith("/"):
                        self.add_file(word)
                        if os.path.basename(word).startswith("libbfd"):
                            for plugin in glob.glob("/usr/lib/bfd-plugins/*"):
                                self.add_file(plugin)
        name = os.path.basename(real)
        if name == "file":
            self.add_magic(found)
        if name == "dpkg-shlibdeps":
            self.add_library_configuration("/etc/ld.so.conf")
        if name == "rpmbuild":
            self.add_rpm_configuration(real)

    def add_perl_modules(self, perl, script):
        # The script compiled, not run: its modules are loaded then, and a
        # CHECK block of a module of our own lists them.
        module = os.path.join(self.scratch, "BuildinfoModules.pm")
        with open(module, "w") as f:
            f.write('package BuildinfoModules;\nCHECK { print STDERR "module $_\\n" for values %INC }\n1;\n')
        out = run([perl, "-I" + self.scratch, "-MBuildinfoModules", "-c", script]).stderr
        for line in out.splitlines():
            if line.startswith("module /"):
                self.add_file(line[len("module "):])

    def add_rpm_configuration(self, program):
        # rpmbuild reads rpm's own configuration (rpmrc, the macros, those of
        # each platform among them, its option aliases and the attributes
        # of the packed files) and runs the programs that those name: the
        # generator of an ELF file's dependencies and the check of the
        # packed files.
        folder = run([program, "--eval", "%{_rpmconfigdir}"]).stdout.strip()
        if not folder.startswith("/"):
            return
        for pattern in ("rpmrc", "macros", "macros.d/*", "platform/*/macros", "fileattrs/*", "rpmpopt-*"):
            for found in sorted(glob.glob(os.path.join(glob.escape(folder), pattern))):
                self.add_file(found)
        for helper in ("elfdeps", "check-files"):
            self.add_program(os.path.join(folder, helper))

    def add_library_configuration(self, path):
        # dpkg-shlibdeps reads the loader's configuration, with the files
        # it includes, for the folders where it looks for libraries.
        self.add_file(path)
        self.library_folders = getattr(self, "library_folders", [])
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except OSError:
            return
        for line in lines:
            line = line.split("#")[0].strip()
            if line.startswith("include "):
                for name in sorted(glob.glob(line.split(None, 1)[1])):
                    self.add_library_configuration(name)
            elif line.startswith("/"):
                self.library_folders.append(line)

    def add_needed(self, programs):
        """The libraries that PROGRAMS (the .deb's) need, in each folder
        where dpkg-shlibdeps looks for them."""
        folders = getattr(self, "library_folders", [])
        for program in programs:
            out = run(["objdump", "-p", program]).stdout
            for needed in re.findall(r"^\s+NEEDED\s+(\S+)$", out, re.M):
                for folder in folders + ["/lib", "/usr/lib"]:
                    self.add_file(os.path.join(folder, needed))

    def add_magic(self, program):
        # file reads the compiled form (.mgc) of the magic files it names.
        out = run([program, "--version"]).stdout
        for line in out.splitlines():
            if line.startswith("magic file from "):
                for name in line[len("magic file from "):].split(":"):
                    for candidate in (name + ".mgc", name):
                        if os.path.isfile(candidate):
                            self.add_file(candidate)
                            break

    def add_build(self, folder, targets):
        """The programs, headers and link inputs of FOLDER's commands for
        TARGETS (all its default ones when none are named)."""
        if not os.path.exists(os.path.join(folder, "build.ninja")):
            return
        cache = os.path.join(folder, "CMakeCache.txt")
        with open(cache, encoding="utf-8", errors="replace") as f:
            for line in f:
                # CMake reads its modules from CMAKE_ROOT.  The project's own
                # tools (the strip of the install, gzip, those of cpack) are
                # run, and so is the linker that the configuration asks for
                # its options; each package configuration or source tree
                # that the configuration read is in its folder's CMake files.
                key, _, value = line.rstrip("\n").partition("=")
                name = key.partition(":")[0]
                if key == "CMAKE_ROOT:INTERNAL":
                    self.add_file(os.path.join(value, "Modules", "CPack.cmake"))
                elif (key.endswith(":FILEPATH") and (name.startswith("APSOLUTNA_") or name == "CMAKE_LINKER")
                      and value.startswith("/") and os.access(value, os.X_OK)):
                    self.add_program(value)
                elif key.endswith(":PATH") and value.startswith("/") and os.path.isdir(value):
                    for pattern in ("*Config*.cmake", "*-config*.cmake", "CMakeLists.txt"):
                        for found in glob.glob(os.path.join(glob.escape(value), pattern)):
                            self.add_file(found)
        self.add_implicit_libraries(folder)
        out = run(["ninja", "-C", folder, "-t", "commands", *targets])
        if out.returncode != 0:
            sys.exit(f"buildinfo: ninja -t commands failed in {folder}: {out.stderr.strip()}")
        objects = []
        linked = []
        asked = set()
        for line in out.stdout.splitlines():
            for argv in segments(line):
                program = argv[0] if "/" in argv[0] else shutil.which(argv[0])
                if not program or not counts(os.path.realpath(program)):
                    continue
                self.add_program(program)
                if "-o" not in argv or not re.search(r"(^|[-+/])(clang|g)?(\+\+|cc|gcc|c\+\+)(-[0-9]+)?$", argv[0]):
                    continue
                output = argv[argv.index("-o") + 1]
                if "-c" in argv:
                    objects.append(output)
                    key = (program, tuple(a for a in argv if a.startswith(("--target", "-m"))))
                    if key not in asked:
                        asked.add(key)
                        self.add_helpers(run([*argv, "-###"], cwd=folder).stderr)
                else:
                    self.add_link(folder, argv)
                    linked.append(os.path.join(folder, output))
        if os.path.exists(os.path.join(folder, "CPackConfig.cmake")):
            self.add_needed([name for name in linked if os.path.exists(name)])
        if objects:
            deps = run(["ninja", "-C", folder, "-t", "deps", *objects]).stdout
            for line in deps.splitlines():
                if line.startswith("    "):
                    self.add_file(os.path.join(folder, line.strip()))

    def add_implicit_libraries(self, folder):
        """The libraries that CMake's check of each compiler linked when it
        configured FOLDER (a first configure runs it within the command):
        each implicit library, shared and static, as the linker finds it in
        the implicit folders, and what a linker script of it names."""
        for found in sorted(glob.glob(os.path.join(glob.escape(folder), "CMakeFiles", "*", "CMake*Compiler.cmake"))):
            with open(found, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for language in re.findall(r"^set\(CMAKE_(\w+)_IMPLICIT_LINK_LIBRARIES ", text, re.M):
                libraries = re.search(rf'^set\(CMAKE_{language}_IMPLICIT_LINK_LIBRARIES "([^"]*)"\)', text, re.M)
                folders = re.search(rf'^set\(CMAKE_{language}_IMPLICIT_LINK_DIRECTORIES "([^"]*)"\)', text, re.M)
                if not libraries or not folders:
                    continue
                folders = [name for name in folders.group(1).split(";") if name]
                for library in dict.fromkeys(name for name in libraries.group(1).split(";") if name):
                    for suffix in (".so", ".a"):
                        self.add_library(f"lib{library}{suffix}", folders)

    def add_library(self, name, folders):
        # The first of FOLDERS that holds NAME; a linker script there (such
        # as libgcc_s.so) names the files it stands for.
        for candidate in (os.path.join(folder, name) for folder in folders):
            if not os.path.isfile(candidate):
                continue
            self.add_file(candidate)
            with open(candidate, "rb") as f:
                start = f.read(4096)
            if not start.startswith((b"\x7fELF", b"!<arch>")) and re.search(rb"\b(GROUP|INPUT)\s*\(", start):
                for word in re.findall(rb"[\w./+-]+\.so[.\d]*", start):
                    word = word.decode()
                    if word.startswith("/"):
                        self.add_file(word)
                    else:
                        self.add_library(word, [os.path.dirname(candidate)] + folders)
            return

    def add_helpers(self, text):
        # Each command the driver shows (one a line, its program first).
        for line in text.splitlines():
            try:
                words = shlex.split(line)
            except ValueError:
                continue
            if words and words[0].startswith("/") and line.startswith(" "):
                self.add_program(words[0])

    def add_link(self, folder, argv):
        # The same link into scratch files (the program, and the import
        # library of a Windows one): -v shows the linker's command on
        # standard error, --trace each file the linker reads on standard
        # output.
        argv = [re.sub(r"(--out-implib,)[^,]+", r"\g<1>" + os.path.join(self.scratch, "implib"), a) for a in argv]
        argv[argv.index("-o") + 1] = os.path.join(self.scratch, "linked")
        out = run([*argv, "-v", "-Wl,--trace"], cwd=folder)
        if out.returncode != 0:
            sys.exit(f"buildinfo: the link {shlex.join(argv)} failed again in {folder}: {out.stderr.strip()}")
        self.add_helpers(out.stderr)
        for line in out.stdout.splitlines():
            # An archive's member is shown as ARCHIVE(MEMBER).
            name = os.path.join(folder, re.sub(r"\(.*\)$", "", line.strip()))
            if os.path.isfile(name):
                self.add_file(name)


def segments(line):
    """The commands of a shell command line, each as its words."""
    try:
        words = shlex.split(line)
    except ValueError:
        return []
    out, current = [], []
    for word in words:
        if word in ("&&", "||", ";", "|"):
            if current:
                out.append(current)
            current = []
        else:
            current.append(word)
    if current:
        out.append(current)
    return [argv for argv in out if argv[0] not in (":", "cd", "exit")]


def owners(files):
    """The packages that hold FILES, as dpkg names them (the machine's own
    architecture left out of a name)."""
    return {name for held in owners_by_file(files).values() for name in held}


def owners_by_file(files):
    """For each of FILES, the packages that hold it by any of its names."""
    native = ":" + run(["dpkg", "--print-architecture"]).stdout.strip()
    spelled = {path: spellings(path) for path in files}
    names = sorted({name for names in spelled.values() for name in names})
    held = {}
    for start in range(0, len(names), 200):
        out = run(["dpkg-query", "-S", "--", *names[start:start + 200]]).stdout
        for line in out.splitlines():
            if line.startswith("diversion by "):
                continue
            packages, _, path = line.rpartition(": ")
            for name in packages.split(", "):
                held.setdefault(path, set()).add(name[: -len(native)] if name.endswith(native) else name)
    return {path: set().union(*(held.get(name, set()) for name in names)) for path, names in spelled.items()}


def policy(packages):
    """For each package: its installed version, its candidate and the
    sources (URI, suite, component) of the installed version."""
    return parse_policy(run(["apt-cache", "policy", *sorted(packages)]).stdout)


def parse_policy(text):
    result = {}
    name = None
    in_installed = False
    for line in text.splitlines():
        if not line.startswith(" "):
            name = line.rstrip(":")
            result[name] = {"installed": None, "candidate": None, "sources": [], "listed": set()}
            continue
        entry = result[name]
        words = line.split()
        if line.startswith("  Installed: "):
            entry["installed"] = words[1]
        elif line.startswith("  Candidate: "):
            entry["candidate"] = words[1]
        elif re.match(r"^ (\*\*\*|   ) \S", line):
            version = words[1] if words[0] == "***" else words[0]
            in_installed = version == entry["installed"]
        elif line.startswith("  Version table:"):
            version = None
        elif len(words) >= 4 and "://" in words[1]:
            entry["listed"].add(version)
            if in_installed:
                suite, _, component = words[2].partition("/")
                entry["sources"].append((words[1], suite, component))
    return result


def release_date(uri, suite):
    """The Date of the suite's Release file in apt's lists, in the form
    that snapshot.debian.org names a time, or - where apt has none."""
    stem = re.sub(r"^[a-z+]+://", "", uri).rstrip("/").replace("/", "_")
    for name in ("InRelease", "Release"):
        path = f"/var/lib/apt/lists/{stem}_dists_{suite.replace('/', '_')}_{name}"
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                return parse_release_date(f.read())
    return "-"


def parse_release_date(text):
    # The fields come first, after the signature's header in an InRelease
    # file.
    for line in text.splitlines():
        if line.startswith("Date: "):
            when = email.utils.parsedate_to_datetime(line[len("Date: "):].strip())
            return when.astimezone(timezone.utc).strftime("%Y%m%dT%H%M%SZ")
        if line.startswith(("MD5Sum:", "SHA256:", "-----BEGIN PGP SIGNATURE")):
            break
    return "-"


def installed_versions(packages):
    out = run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev} ${binary:Package} ${Version}\n", *sorted(packages)]).stdout
    native = ":" + run(["dpkg", "--print-architecture"]).stdout.strip()
    versions = {}
    for line in out.splitlines():
        words = line.split()
        if len(words) == 3 and words[0] == "ii":
            name = words[1][: -len(native)] if words[1].endswith(native) else words[1]
            versions[name] = words[2]
    return versions


def packages_command(args):
    tools, builds = [], []
    while args:
        option = args.pop(0)
        if option == "--tool" and args:
            tools.append(args.pop(0))
        elif option == "--build" and args:
            builds.append(args.pop(0))
        else:
            sys.exit(f"buildinfo: unknown argument {option}")
    # A scratch folder of the checkout's own, where the links are made again.
    os.makedirs(os.path.join(CHECKOUT, "build"), exist_ok=True)
    with tempfile.TemporaryDirectory(dir=os.path.join(CHECKOUT, "build")) as scratch:
        finder = Finder(scratch)
        for tool in tools:
            if "/" not in tool and not shutil.which(tool):
                sys.exit(f"buildinfo: no program {tool} on PATH")
            finder.add_program(tool)
        # The release that BUILDINFO names, which clang reads too to choose
        # its defaults, and the time zone, which the C library reads for
        # tar.
        for name in ("/etc/debian_version", "/etc/os-release", "/etc/localtime"):
            finder.add_file(name)
        for build in builds:
            folder, _, targets = build.partition("=")
            finder.add_build(folder, [t for t in targets.split(",") if t])
    versions = installed_versions(owners(finder.files))
    known = policy(versions)
    suites = {}
    for name in versions:
        for uri, suite, component in known.get(name, {}).get("sources", []):
            suites[(uri, suite, component)] = None
    for uri, suite, component in sorted(suites):
        print(f"suite {uri} {suite} {component} {release_date(uri, suite)}")
    behind = []
    for name, version in sorted(versions.items()):
        entry = known.get(name, {})
        came = sorted({suite for _, suite, _ in entry.get("sources", [])})
        print(f"package {name} {version} {','.join(came) or '-'}")
        if entry.get("candidate") not in (None, "(none)", version):
            behind.append(f"{name} {version} (candidate {entry['candidate']})")
    if behind:
        print(f"downloads: warning: {len(behind)} of the packages that make the downloads are not at their"
              f" candidate version, so other machines may make other bytes: {', '.join(behind)}", file=sys.stderr)


def read_trace(path):
    """For each process that strace -f -q wrote into PATH: what it did, in
    order, as ("execve", program), ("open", path) or ("child", process),
    the calls that succeeded only; an execve of this program is
    ("gathering", program).  A process is named by its pid, and by
    "pid#n" for the n-th later process of the same pid."""
    events = {}
    current = {}
    parent = {}
    pending = {}
    reused = {}
    line_of = re.compile(r"^(\d+) +(.*)$")
    call = re.compile(r'^(execve|open|openat)\((?:AT_FDCWD, |\d+, )?"((?:[^"\\]|\\.)*)".* = (\d+)')
    child = re.compile(r"^(?:clone|clone3|fork|vfork)\(.* = (\d+)$")
    resumed = re.compile(r"^<\.\.\. \w+ resumed>")

    def process(pid):
        # The process that has this pid now, new if it has none.
        if pid not in current:
            reused[pid] = reused.get(pid, -1) + 1
            name = pid if reused[pid] == 0 else f"{pid}#{reused[pid]}"
            current[pid] = name
            events[name] = []
        return current[pid]

    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            match = line_of.match(raw.rstrip("\n"))
            if not match:
                continue
            pid, text = match.groups()
            if text.startswith("+++ "):
                current.pop(pid, None)
                continue
            if text.endswith("<unfinished ...>"):
                pending[pid] = text[: -len("<unfinished ...>")]
                continue
            if resumed.match(text):
                text = pending.pop(pid, "") + resumed.sub("", text, count=1)
            name = process(pid)
            match = call.match(text)
            if match:
                value = match.group(2).encode().decode("unicode_escape")
                if match.group(1) != "execve":
                    events[name].append(("open", value))
                elif GATHERING in text:
                    events[name].append(("gathering", value))
                else:
                    events[name].append(("execve", value))
                continue
            match = child.match(text.rstrip())
            if match:
                # The child may have written before its maker's call returned.
                made = match.group(1)
                if made in current and current[made] not in parent and current[made] != name:
                    kid = current[made]
                else:
                    current.pop(made, None)
                    kid = process(made)
                parent[kid] = name
                events[name].append(("child", kid))
    return events


def used_files(events, shapes):
    """The absolute paths that processes ran or opened while their program
    was one that SHAPES (a program, not yet run, shapes); a process made by
    another runs its maker's program until its own execve.  What this
    program runs to gather BUILDINFO (ldd, apt-cache, the links again) is
    no part of the downloads."""
    used = set()

    def walk(pid, program, seen):
        if pid in seen:
            return
        seen.add(pid)
        for kind, value in events.get(pid, []):
            if kind == "gathering":
                return
            if kind == "child":
                walk(value, program, seen)
                continue
            if kind == "execve":
                program = value
            if program and not shapes(program):
                continue
            if value.startswith("/") and counts(value):
                used.add(os.path.normpath(value))

    children = {value for lines in events.values() for kind, value in lines if kind == "child"}
    seen = set()
    for pid in events:
        if pid not in children:
            walk(pid, None, seen)
    return used


def traced_command(args):
    if len(args) != 1:
        sys.exit("buildinfo: traced FILE")
    events = read_trace(args[0])
    programs = {value for lines in events.values() for kind, value in lines if kind == "execve"}
    chains = {program: link_chain(program) for program in programs if os.path.exists(program)}
    held = owners_by_file({name for chain in chains.values() for name in chain})

    unheld = set()

    def shapes(program):
        # A program of packages that are all among NOT_SHAPING decides no
        # byte.  Of those no package holds, one of the checkout (zig) may;
        # one elsewhere is this machine's own, which BUILDINFO cannot name:
        # it is shown.
        packages = set().union(*(held[name] for name in chains.get(program, [])))
        if not packages and counts(program):
            unheld.add(program)
            return False
        return not packages or not packages <= NOT_SHAPING

    used = used_files(events, shapes)
    for program in sorted(unheld):
        print(f"buildinfo: {program}, which no package holds, ran (not counted)", file=sys.stderr)
    # Folders opened to be read are not counted: dpkg names every package
    # with a file below one.
    files = {name for path in used if os.path.isfile(path) for name in link_chain(path)}
    for name in sorted(owners(files)):
        print(name)


def pins_command(args):
    if len(args) != 1:
        sys.exit("buildinfo: pins BUILDINFO")
    with open(args[0], encoding="utf-8") as f:
        wanted = [line.split()[1:3] for line in f if line.startswith("package ")]
    known = policy(name for name, _ in wanted)
    absent = []
    for name, version in wanted:
        if version in known.get(name, {}).get("listed", set()):
            print(f"{name}={version}")
        else:
            absent.append(f"{name}={version}")
    if absent:
        print(f"buildinfo: {len(absent)} of the versions are in none of the suites apt lists; they stay at"
              f" what apt installs unless they come from snapshot.debian.org: {' '.join(absent)}", file=sys.stderr)


def main():
    commands = {"packages": packages_command, "traced": traced_command, "pins": pins_command}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    commands[sys.argv[1]](sys.argv[2:])


if __name__ == "__main__":
    main()
