#!/usr/bin/env python3
"""The cases of tools/buildinfo.py that need no package database: reading
apt-cache policy, a Release file's date, a trace, and which traced files
count.  Run from anywhere; .ci/style runs it."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import buildinfo  # noqa: E402

POLICY = """\
libc6-dev:
  Installed: 2.36-9+deb12u14
  Candidate: 2.36-9+deb12u15
  Version table:
     2.36-9+deb12u15 500
        500 http://deb.debian.org/debian-security bookworm-security/main amd64 Packages
 *** 2.36-9+deb12u14 500
        500 http://deb.debian.org/debian bookworm/main amd64 Packages
        100 /var/lib/dpkg/status
dpkg-dev:
  Installed: 1.21.22
  Candidate: 1.21.23
  Version table:
     1.21.23 500
        500 http://deb.debian.org/debian bookworm/main amd64 Packages
 *** 1.21.22 100
        100 /var/lib/dpkg/status
"""

SIGNED = """\
-----BEGIN PGP SIGNED MESSAGE-----
Hash: SHA512

Origin: Debian
Suite: stable-security
Date: Wed, 23 Dec 2026 21:57:59 UTC
Valid-Until: Wed, 30 Dec 2026 21:57:59 UTC
SHA256:
 0123 1 main/Release
-----BEGIN PGP SIGNATURE-----
"""


class Policy(unittest.TestCase):
    def test_sources_of_the_installed_version_not_the_candidate(self):
        got = buildinfo.parse_policy(POLICY)
        cases = [
            ("libc6-dev", "2.36-9+deb12u14", "2.36-9+deb12u15", [("http://deb.debian.org/debian", "bookworm", "main")],
             {"2.36-9+deb12u14", "2.36-9+deb12u15"}),
            # Installed from a suite that no longer holds it: only dpkg's
            # status names it.
            ("dpkg-dev", "1.21.22", "1.21.23", [], {"1.21.23"}),
        ]
        for name, installed, candidate, sources, listed in cases:
            with self.subTest(name):
                self.assertEqual(got[name], {"installed": installed, "candidate": candidate, "sources": sources,
                                             "listed": listed})


class ReleaseDate(unittest.TestCase):
    def test_dates(self):
        cases = [
            ("signed, the date after the signature's header", SIGNED, "20261223T215759Z"),
            ("unsigned, another zone", "Origin: Debian\nDate: Sat, 11 Jul 2026 12:16:37 +0200\n", "20260711T101637Z"),
            ("no date among the fields", "Origin: Debian\nSHA256:\n Date: Sat, 11 Jul 2026 10:16:37 UTC\n", "-"),
        ]
        for what, text, date in cases:
            with self.subTest(what):
                self.assertEqual(buildinfo.parse_release_date(text), date)


class Trace(unittest.TestCase):
    def test_read_keeps_the_calls_that_succeeded_and_tells_reused_pids_apart(self):
        trace = """\
10 execve("/usr/bin/sh", ["sh", "-c", "cpack"], 0x7ffd /* 9 vars */) = 0
10 openat(AT_FDCWD, "/etc/ld.so.cache", O_RDONLY|O_CLOEXEC) = 3
10 execve("/usr/local/bin/cpack", ["cpack"], 0x55 /* 9 vars */) = -1 ENOENT (No such file or directory)
10 openat(AT_FDCWD, "/usr/lib/x86_64-linux-gnu/libarchive.so.13", O_RDONLY|O_CLOEXEC) = -1 ENOENT (No such file or directory)
10 open("/usr/share/a \\"quoted\\" name", O_RDONLY) = 4
10 clone3({flags=CLONE_VM|CLONE_VFORK, exit_signal=SIGCHLD, stack=0x7f, stack_size=0x9000}, 88 <unfinished ...>
11 execve("/usr/bin/cpack", ["cpack"], 0x55 /* 9 vars */ <unfinished ...>
10 <... clone3 resumed>) = 11
11 <... execve resumed>) = 0
11 +++ exited with 0 +++
11 execve("/usr/bin/python3", ["python3", "tools/buildinfo.py", "packages"], 0x55 /* 9 vars */) = 0
10 vfork()                                 = 11
11 +++ exited with 0 +++
10 +++ exited with 0 +++
"""
        with tempfile.NamedTemporaryFile("w", suffix=".trace", delete=False) as f:
            f.write(trace)
        try:
            got = buildinfo.read_trace(f.name)
        finally:
            os.remove(f.name)
        self.assertEqual(got, {
            "10": [("execve", "/usr/bin/sh"), ("open", "/etc/ld.so.cache"), ("open", '/usr/share/a "quoted" name'),
                   ("child", "11"), ("child", "11#1")],
            "11": [("execve", "/usr/bin/cpack")],
            "11#1": [("gathering", "/usr/bin/python3")],
        })

    def test_used_files_follow_the_program_of_each_process(self):
        events = {
            # The shell decides nothing; what it runs may.
            "1": [("execve", "/bin/sh"), ("open", "/usr/lib/libreadline.so"), ("child", "2"), ("child", "3"),
                  ("child", "5")],
            # A subshell (no execve of its own) is still the shell.
            "5": [("open", "/usr/share/locale/y")],
            # A child runs cpack: it and what it opens count.
            "2": [("execve", "/usr/bin/cpack"), ("open", "/usr/lib/libarchive.so"), ("child", "4"),
                  ("open", "/tmp/scratch"), ("open", "relative/name")],
            # A thread of cpack (no execve of its own) counts as cpack.
            "4": [("open", "/usr/lib/libz.so")],
            # A child of the shell that runs another shell does not count.
            "3": [("execve", "/bin/sh"), ("open", "/usr/share/locale/x"), ("child", "6")],
            # BUILDINFO's own gathering, and all it runs, does not count.
            "6": [("gathering", "/usr/bin/python3"), ("child", "7")],
            "7": [("execve", "/usr/bin/apt-cache"), ("open", "/usr/lib/libapt-pkg.so")],
        }
        used = buildinfo.used_files(events, lambda program: program != "/bin/sh")
        self.assertEqual(used, {"/usr/bin/cpack", "/usr/lib/libarchive.so", "/usr/lib/libz.so"})


class Names(unittest.TestCase):
    def test_spellings_across_the_merged_folders(self):
        cases = [
            ("/lib/x86_64-linux-gnu/libc.so.6", {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6"}),
            ("/usr/bin/tar", {"/usr/bin/tar", "/bin/tar"}),
            ("/usr/share/misc/magic.mgc", {"/usr/share/misc/magic.mgc"}),
        ]
        for path, names in cases:
            with self.subTest(path):
                self.assertEqual(buildinfo.spellings(path), names)

    def test_link_chain_names_each_link_on_the_way(self):
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, "real"), "w").close()
            os.mkdir(os.path.join(folder, "bin"))
            os.symlink("../middle", os.path.join(folder, "bin", "cc"))
            os.symlink("real", os.path.join(folder, "middle"))
            chain = buildinfo.link_chain(os.path.join(folder, "bin", "cc"))
            self.assertEqual([os.path.relpath(p, folder) for p in chain], ["bin/cc", "middle", "real"])

    def test_segments_of_a_build_command(self):
        cases = [
            (": && /usr/bin/clang++-19 -o apsolutna a.o && :", [["/usr/bin/clang++-19", "-o", "apsolutna", "a.o"]]),
            ("cd /b/doc && /usr/bin/gzip -9n -c 'a b' > x.gz", [["/usr/bin/gzip", "-9n", "-c", "a b", ">", "x.gz"]]),
            ("/usr/bin/ar qc lib.a x.o && /usr/bin/ranlib lib.a", [["/usr/bin/ar", "qc", "lib.a", "x.o"], ["/usr/bin/ranlib", "lib.a"]]),
        ]
        for line, want in cases:
            with self.subTest(line):
                self.assertEqual(buildinfo.segments(line), want)


if __name__ == "__main__":
    unittest.main(verbosity=2)
