#!/usr/bin/env python3
"""End-to-end tests of apsolutna and its cmd.exe, through pipes and on a
pseudo-terminal.

The programs under test come from the environment (see harness.py).
Run one group with: dialogue_test.py <ClassName>; --list prints the groups.
"""

import fcntl
import os
import pwd
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

# The harness lies beside this file, wherever the tests are started from.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (  # noqa: E402
    APSOLUTNA, BASE_ENV, CMD, NEGATIVE, NOT_NEGATIVE, ONE_START, PAUSE_PROMPT, PROMPT, TIMEOUT,
    InteractiveShell, PseudoTerminal, SignalHold, StandInShell, TempDirTest, Terminal,
    address_space, await_reading, await_true, can_run, child_setup, children_of,
    default_signals, descendants, dialogue, emulated, gone, ids_of, kill_if_there, line_editor,
    log_of, no_core_dumps, on_screen, parent_of, pause_uses_process_descriptors, pending_input,
    process_descriptors, process_state, processes_with, raw, reached_our_code, read_until,
    read_until_or_end, run, sanitized, seconds_until, signal_sets, smallest_limit, started_as,
    until_spawned, write_stub, write_wrapper)
from harness import EXEC_LIMITED, exec_limited, statically_linked  # noqa: E402
from harness import ENDS_WITH_THE_PROGRAM, PROMISED  # noqa: E402
from harness import binfmt_lacks, type_while_it_waits  # noqa: E402
from harness import (  # noqa: E402
    END_HINT, refuse_process_descriptors, took_the_end_pipe, why_process_descriptors_stay,
    write_closing_wrapper, write_signal_logger, CleanupsOfOneRun)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import not_run  # noqa: E402


def timing_group(group):
    """Marks a group of long runs that time the pause against the system
    (kills at set delays, real shells, scans of limits).  Where the
    environment names a reason in APSOLUTNA_SKIP_TIMING_GROUPS, such a group
    is not run and its test skips with that reason: CI runs these groups
    only in the builds where what they test differs."""
    group.skip_variable = "APSOLUTNA_SKIP_TIMING_GROUPS"
    return group


def long_read(group):
    """Marks a group that reads gigabytes through the program, which takes
    a minute or more under an emulator.  Where the environment names a
    reason in APSOLUTNA_SKIP_LONG_READS, it is not run and its test skips
    with that reason, as the number tests' HugeFields do."""
    group.skip_variable = "APSOLUTNA_SKIP_LONG_READS"
    return group


class DialogueBytes(TempDirTest):
    """The exact bytes of the whole dialogue, with a stub interpreter."""

    CASES = [
        # input, message, number text
        (b"2.5\n", NOT_NEGATIVE, b"2.5"),
        (b"-7\n", NEGATIVE, b"7"),
        (b"-12\n", NEGATIVE, b"12"),
        (b"0\n", NOT_NEGATIVE, b"0"),
        (b"-0\n", NOT_NEGATIVE, b"-0"),
        (b"-0.000\n", NOT_NEGATIVE, b"-0"),
        (b"12abc\n", NOT_NEGATIVE, b"12"),
        (b"2.5\r\n", NOT_NEGATIVE, b"2.5"),
        (b"7", NOT_NEGATIVE, b"7"),                    # no line end at all
        (b"\n\n \t\n   7\n", NOT_NEGATIVE, b"7"),      # blank lines first
        (b"1e6\n", NOT_NEGATIVE, b"1e+006"),
        (b"-1.5e-5\n", NEGATIVE, b"1.5e-005"),
        # Just above the halfway between the two smallest subnormals: the
        # sign must not change how the magnitude rounds.
        (b"-7.4109846876186981627e-324\n", NEGATIVE, b"9.88131e-324"),
        # Failed reads show the starting value 0.
        (b"", NOT_NEGATIVE, b"0"),
        (b"\n  \n", NOT_NEGATIVE, b"0"),
        (b"abc\n", NOT_NEGATIVE, b"0"),
        (b"-\n", NOT_NEGATIVE, b"0"),
        (b"1e\n", NOT_NEGATIVE, b"0"),
        (b"1e309\n", NOT_NEGATIVE, b"0"),
    ]

    def test_table_of_inputs(self):
        for given, message, number in self.CASES:
            with self.subTest(input=given):
                stub = write_stub(self.path(str(len(os.listdir(self.dir))), "stub"))
                p = run([APSOLUTNA], given, env={"COMSPEC": stub})
                self.assertEqual(p.stdout, dialogue(message, number))
                self.assertEqual(p.stderr, b"")
                self.assertEqual(p.returncode, 0)
                self.assertEqual(log_of(stub), ONE_START)

    def test_same_bytes_reach_a_file(self):
        stub = write_stub(self.path("stub"))
        with open(self.path("out"), "w+b") as out:
            p = run([APSOLUTNA], b"-7\n", env={"COMSPEC": stub}, stdout=out)
            out.seek(0)
            self.assertEqual(out.read(), dialogue(NEGATIVE, b"7"))
        self.assertEqual(p.returncode, 0)
        self.assertEqual(log_of(stub), ONE_START)

    def test_comspec_is_one_file_name_never_a_shell_command(self):
        odd = self.path("a b; touch pwned &", "$(touch pwned2)", "stub")
        write_stub(odd)
        p = run([APSOLUTNA], b"2.5\n", env={"COMSPEC": odd}, cwd=self.dir)
        self.assertEqual(p.returncode, 0)
        self.assertEqual(log_of(odd), ONE_START)
        self.assertFalse(os.path.exists(self.path("pwned")))
        self.assertFalse(os.path.exists(self.path("pwned2")))

    def test_table_with_own_pause_and_no_environment_setting(self):
        # The real cmd.exe, found beside the program; its input has ended,
        # so the pause returns at once.  With APSOLUTNA_CHROOT set, the
        # program (which lies under that folder) runs with it as the root:
        # no shell, no /proc, no C library but its own.
        root = os.environ.get("APSOLUTNA_CHROOT")
        if root:
            chroot = shutil.which("chroot") or "/usr/sbin/chroot"
            command = [chroot, root, "/" + os.path.relpath(APSOLUTNA, root)]
        else:
            command = [APSOLUTNA]
        for given, message, number in self.CASES:
            with self.subTest(input=given):
                p = run(command, given)
                self.assertEqual(p.stdout, dialogue(message, number) + PAUSE_PROMPT + b"\n")
                self.assertEqual(p.stderr, b"")
                self.assertEqual(p.returncode, 0)


class InterpreterLookup(TempDirTest):
    """Which interpreter is started: COMSPEC, then cmd.exe from the
    program's folder, its libexec folder and PATH, never the current one."""

    def setUp(self):
        super().setUp()
        # An installed layout, with a copy of the program (links would be
        # resolved to the build tree).
        self.exe = self.path("prefix", "bin", "apsolutna")
        os.makedirs(os.path.dirname(self.exe))
        shutil.copy2(APSOLUTNA, self.exe)
        self.cwd = self.path("cwd")
        os.makedirs(self.path("cwd", "rel"))

    def start(self, env):
        """Runs the copy and checks the dialogue around the interpreter."""
        p = run([self.exe], b"-7\n", env=env, cwd=self.cwd)
        self.assertEqual(p.stdout, dialogue(NEGATIVE, b"7"))
        self.assertEqual(p.returncode, 0)

    def test_order_of_places_for_cmd_exe(self):
        places = [self.path("prefix", "bin", "cmd.exe"),
                  self.path("prefix", "libexec", "apsolutna", "cmd.exe"),
                  self.path("path1", "cmd.exe"),
                  self.path("path2", "cmd.exe")]
        for stub in places:
            write_stub(stub)
        # Empty and relative PATH entries would name the current folder.
        in_cwd = [write_stub(self.path("cwd", "cmd.exe")),
                  write_stub(self.path("cwd", "rel", "cmd.exe"))]
        env = {"PATH": ":.:rel:" + self.path("path1") + "::" + self.path("path2")}
        for stub in places:
            with self.subTest(expected=stub):
                self.start(env)
                self.assertEqual(log_of(stub), ONE_START)
                os.remove(stub)  # the next place wins next time
        with self.subTest(expected="nothing started"):
            self.start(env)
        for stub in in_cwd:
            self.assertEqual(log_of(stub), b"")

    def test_comspec_unusable_falls_back_to_cmd_exe(self):
        fallback = write_stub(self.path("prefix", "bin", "cmd.exe"))
        folder = self.path("folder")
        os.makedirs(folder)
        no_rights = write_stub(self.path("no-rights"))
        os.chmod(no_rights, 0o644)
        cases = [("unset", None), ("empty", ""),
                 ("missing file", self.path("missing")),
                 ("missing folder", self.path("missing", "cmd")),
                 ("folder", folder), ("no run rights", no_rights)]
        for name, comspec in cases:
            with self.subTest(comspec=name):
                open(fallback + ".log", "wb").close()  # no start yet
                env = {} if comspec is None else {"COMSPEC": comspec}
                self.start(env)
                self.assertEqual(log_of(fallback), ONE_START)
        self.assertEqual(log_of(no_rights), b"")

    def test_comspec_wins_over_cmd_exe(self):
        fallback = write_stub(self.path("prefix", "bin", "cmd.exe"))
        named = write_stub(self.path("elsewhere", "interpreter"))
        self.start({"COMSPEC": named})
        self.assertEqual(log_of(named), ONE_START)
        self.assertEqual(log_of(fallback), b"")

    def test_bare_comspec_name_is_not_taken_from_the_current_folder(self):
        in_cwd = write_stub(self.path("cwd", "myshell"))
        on_path = write_stub(self.path("path1", "myshell"))
        self.start({"COMSPEC": "myshell", "PATH": ".:" + self.path("path1")})
        self.assertEqual(log_of(on_path), ONE_START)
        self.assertEqual(log_of(in_cwd), b"")


class InterpreterRights(unittest.TestCase):
    """A copy installed setuid and setgid root, started by an unprivileged
    user who names the interpreter: the interpreter has that user's rights
    and no more."""

    def setup_folder(self):
        """A new folder in which a setuid program takes effect and that
        nobody may reach; skips with the reasons where there is none."""
        reasons = []
        for base in (os.path.dirname(APSOLUTNA), tempfile.gettempdir()):
            if os.statvfs(base).f_flag & os.ST_NOSUID:
                reasons.append("%s is on a nosuid mount" % base)
                continue
            closed = [d for d in self.ancestors(base) if not os.stat(d).st_mode & 0o001]
            if closed:
                reasons.append("others may not search %s" % closed[0])
                continue
            folder = tempfile.mkdtemp(prefix="apsolutna-setuid-", dir=base)
            self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
            os.chmod(folder, 0o755)
            return folder
        self.skipTest("no folder for a setuid copy: " + "; ".join(reasons))

    @staticmethod
    def ancestors(folder):
        folder = os.path.realpath(folder)
        while True:
            yield folder
            if folder == "/":
                return
            folder = os.path.dirname(folder)

    def setuid_copy(self):
        """A copy of the program installed setuid and setgid root in a new
        folder, and the unprivileged user to start it; skips where there
        can be none."""
        if os.geteuid() != 0:
            self.skipTest("not root: a setuid-root copy cannot be made")
        why = binfmt_lacks(APSOLUTNA, "C")
        if why:
            self.skipTest(why)
        try:
            user = pwd.getpwnam("nobody")
        except KeyError:
            self.skipTest("no user nobody to start the copy")
        folder = self.setup_folder()
        copy = os.path.join(folder, "apsolutna")
        shutil.copy(APSOLUTNA, copy)
        os.chown(copy, 0, 0)
        os.chmod(copy, 0o6755)
        return folder, copy, user

    def run_as(self, user, copy, comspec):
        """Runs `copy` as `user` with COMSPEC `comspec`; what it wrote after
        the dialogue."""
        p = run([copy], b"2.5\n", env={"COMSPEC": comspec}, cwd="/",
                user=user.pw_uid, group=user.pw_gid, extra_groups=[])
        self.assertEqual(p.returncode, 0, p.stderr)
        text = p.stdout.decode()
        answer = dialogue(NOT_NEGATIVE, b"2.5").decode()
        self.assertTrue(text.startswith(answer), text)
        return text[len(answer):]

    def skip_unless_setuid(self, copy, program):
        """Skips when the ids of the copy's process (from its status text)
        show that the setuid and setgid bits took no effect."""
        if program["Uid"][1] != 0 or program["Gid"][1] != 0:
            # As under qemu-user through binfmt_misc without its C flag, or
            # with no_new_privs set.
            self.skipTest("the setuid and setgid bits of %s took no effect: it ran with "
                          "uids %s and gids %s" % (copy, program["Uid"], program["Gid"]))

    @staticmethod
    def ids_stub(path):
        """A stub that writes the ids of the program waiting for it, then
        its own; it is a shell that keeps the effective ids it is given
        (-p)."""
        with open(path, "w") as f:
            f.write("#!/bin/sh -p\ncat /proc/$PPID/status\necho ---\ncat /proc/$$/status\n")
        os.chmod(path, 0o755)
        return path

    def test_setuid_copy_gives_the_interpreter_the_callers_ids(self):
        folder, copy, user = self.setuid_copy()
        stub = self.ids_stub(os.path.join(folder, "stub"))
        program, _, interpreter = self.run_as(user, copy, stub).partition("\n---\n")
        program, interpreter = ids_of(program), ids_of(interpreter)
        self.skip_unless_setuid(copy, program)
        self.assertEqual(interpreter, {"Uid": [user.pw_uid] * 4, "Gid": [user.pw_gid] * 4})

    def test_interpreter_only_root_may_run_is_passed_over(self):
        # COMSPEC names a file that the copy's effective ids (root) may run
        # but its caller may not: the interpreter, which has the caller's
        # rights, could not start it, so the cmd.exe beside the copy pauses.
        folder, copy, user = self.setuid_copy()
        for name, mode in (("root only", 0o700), ("root's group only", 0o070)):
            with self.subTest(comspec=name):
                closed = os.path.join(folder, "closed")
                with open(closed, "w") as f:
                    f.write("#!/bin/sh\necho closed\n")
                os.chown(closed, 0, 0)
                os.chmod(closed, mode)
                self.ids_stub(os.path.join(folder, "cmd.exe"))
                shown = self.run_as(user, copy, closed)
                self.assertNotIn("closed", shown)
                self.assertIn("\n---\n", shown, "cmd.exe beside the copy was not started")
                self.skip_unless_setuid(copy, ids_of(shown.partition("\n---\n")[0]))


class Faults(TempDirTest):
    """Broken output, unreadable input and failing interpreters: the
    dialogue goes on and the exit status is 0."""

    def test_output_that_cannot_be_written(self):
        reader, writer = os.pipe()
        os.close(reader)  # a pipe whose reader has gone
        self.addCleanup(os.close, writer)
        full = open("/dev/full", "wb")
        self.addCleanup(full.close)
        cases = [("closed", dict(stdout=None, preexec_fn=lambda: os.close(1))),
                 ("/dev/full", dict(stdout=full)),
                 ("pipe without reader", dict(stdout=writer))]
        for name, how in cases:
            with self.subTest(stdout=name):
                stub = write_stub(self.path(name.replace("/", "_"), "stub"))
                p = run([APSOLUTNA], b"2.5\n", env={"COMSPEC": stub}, **how)
                self.assertEqual(p.returncode, 0)
                self.assertEqual(log_of(stub), ONE_START)

    def test_input_that_cannot_be_read(self):
        write_only = os.open("/dev/null", os.O_WRONLY)
        self.addCleanup(os.close, write_only)
        folder = os.open(self.dir, os.O_RDONLY)
        self.addCleanup(os.close, folder)
        cases = [("closed", dict(stdin=None, preexec_fn=lambda: os.close(0))),
                 ("write-only", dict(stdin=write_only)),
                 ("a folder", dict(stdin=folder))]
        for name, how in cases:
            with self.subTest(stdin=name):
                stub = write_stub(self.path(name, "stub"))
                p = run([APSOLUTNA], env={"COMSPEC": stub}, **how)
                self.assertEqual(p.stdout, dialogue(NOT_NEGATIVE, b"0"))
                self.assertEqual(p.returncode, 0)
                self.assertEqual(log_of(stub), ONE_START)

    def test_output_past_the_file_size_limit(self):
        # As after `ulimit -f 0`: not one byte can be written to a file.
        # The interpreter inherits the limit, so it leaves an empty file as
        # its mark.
        stub = self.path("stub")
        with open(stub, "w") as f:
            f.write('#!/bin/sh\n: > "$0.ran"\n')
        os.chmod(stub, 0o755)
        no_size = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))
        with open(self.path("out"), "wb") as out:
            p = run([APSOLUTNA], b"2.5\n", env={"COMSPEC": stub}, stdout=out,
                    preexec_fn=no_size)
        self.assertEqual(p.returncode, 0)
        self.assertEqual(os.path.getsize(self.path("out")), 0)
        self.assertTrue(os.path.exists(stub + ".ran"))

    def test_input_left_non_blocking(self):
        # The number arrives a while after the start, on an input that
        # another program left non-blocking: the read waits for it.
        def pipe():
            reader, writer = os.pipe()
            return reader, writer, b"-7\n"

        def terminal():
            master, slave = os.openpty()
            return slave, master, b"-7\r"
        for name, make in (("pipe", pipe), ("terminal", terminal)):
            with self.subTest(stdin=name):
                reader, writer, line = make()
                self.addCleanup(os.close, reader)
                self.addCleanup(os.close, writer)
                fcntl.fcntl(reader, fcntl.F_SETFL,
                            fcntl.fcntl(reader, fcntl.F_GETFL) | os.O_NONBLOCK)
                stub = write_stub(self.path(name, "stub"))
                p = subprocess.Popen([APSOLUTNA], stdin=reader, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=child_setup(),
                                     env=dict(BASE_ENV, COMSPEC=stub))
                await_reading(self, p.pid, "the program")
                os.write(writer, line)
                out, err = p.communicate(timeout=TIMEOUT)
                self.assertEqual(out, dialogue(NEGATIVE, b"7"))
                self.assertEqual(p.returncode, 0)
                self.assertEqual(log_of(stub), ONE_START)

    def test_interpreter_that_fails(self):
        cases = [("exits with 3", "exit 3"),
                 ("killed by a signal", "kill -KILL $$"),
                 ("interrupts the program", "kill -INT $PPID; kill -QUIT $PPID")]
        for name, action in cases:
            with self.subTest(interpreter=name):
                stub = write_stub(self.path(str(len(os.listdir(self.dir))), "stub"), action)
                p = run([APSOLUTNA], b"-7\n", env={"COMSPEC": stub},
                        preexec_fn=no_core_dumps)
                self.assertEqual(p.stdout, dialogue(NEGATIVE, b"7"))
                self.assertEqual(p.returncode, 0)
                self.assertEqual(log_of(stub), ONE_START)


@long_read
class HugeInput(TempDirTest):
    """A field longer than 2^31 characters on a pipe: read to its end in
    bounded memory, with the dialogue's bytes and status unchanged.

    Natively the run has an address space of the smallest limit in which
    the whole dialogue runs with a short number, measured here, plus
    MARGIN_KIB: a reader that kept the field, or any sizeable part of it,
    runs out of memory.  Under an emulator, whose own needs the limit
    would count, or where the program needs more than 256 MiB (a
    sanitizer's runtime reserves its shadow memory), it runs unlimited."""

    MARGIN_KIB = 16 * 1024  # a hundredth of the field

    def setUp(self):
        super().setUp()
        self.stub = write_stub(self.path("stub"))

    def whole(self, kib):
        """Whether a short dialogue runs whole within `kib` KiB."""
        open(self.stub + ".log", "wb").close()  # no start yet
        p = run([APSOLUTNA], b"2.5\n", env={"COMSPEC": self.stub},
                preexec_fn=lambda: (no_core_dumps(), address_space(kib)()))
        return (p.returncode, p.stdout, log_of(self.stub)) == (
            0, dialogue(NOT_NEGATIVE, b"2.5"), ONE_START)

    def limit(self):
        """The address-space limit in KiB for the run, or None for none."""
        if emulated(APSOLUTNA):
            print("\nunlimited: the program runs under an emulator", flush=True)
            return None
        if not self.whole(256 * 1024):
            print("\nunlimited: the program needs more than 256 MiB here", flush=True)
            return None
        floor = smallest_limit(self.whole, 0, 256 * 1024)
        print("\nthe whole dialogue runs from %d KiB; the field gets %d KiB"
              % (floor, floor + self.MARGIN_KIB), flush=True)
        return floor + self.MARGIN_KIB

    def test_exponent_of_more_than_2_31_digits(self):
        limit = self.limit()
        open(self.stub + ".log", "wb").close()
        setup = no_core_dumps if limit is None else (
            lambda: (no_core_dumps(), address_space(limit)()))
        chunk = b"1" * (1 << 20)
        with open(self.path("out"), "w+b") as out, open(self.path("err"), "w+b") as err:
            with subprocess.Popen([APSOLUTNA], stdin=subprocess.PIPE, stdout=out, stderr=err,
                                  preexec_fn=child_setup(setup),
                                  env=dict(BASE_ENV, COMSPEC=self.stub)) as p:
                try:
                    p.stdin.write(b"1e")
                    for _ in range(1 << 11):  # 2^31 digits, 1 MiB at a time
                        p.stdin.write(chunk)
                    p.stdin.write(b"1" * 100 + b"\n")
                    p.stdin.close()
                except BrokenPipeError:  # ended early: what it wrote tells why
                    pass
                status = p.wait(timeout=120)
            out.seek(0)
            err.seek(0)
            # 1e111... is out of range: the read fails and 0 is shown.
            self.assertEqual(err.read(), b"")
            self.assertEqual(out.read(), dialogue(NOT_NEGATIVE, b"0"))
        self.assertEqual(status, 0)
        self.assertEqual(log_of(self.stub), ONE_START)


class InputGivenBack(TempDirTest):
    """A file on standard input keeps what the reader did not take, from the
    character that ended the number on, for the pause and whoever reads
    next; a pipe or a device keeps nothing.  The stream buffer reads ahead
    in blocks, so without this a second run would find the file used up."""

    FILES = [
        # the file, the message and number text shown, the offset after the run
        (b"1\n2\n3\n", NOT_NEGATIVE, b"1", 1),
        # the first character that does not fit stays
        (b"12abc\n", NOT_NEGATIVE, b"12", 2),
        # the white space before is taken
        (b"\n \t\n  -7\n", NEGATIVE, b"7", 8),
        # the number ends the file
        (b"42", NOT_NEGATIVE, b"42", 2),
        # a failed read takes nothing after the blanks
        (b"abc\n", NOT_NEGATIVE, b"0", 0),
        # a field that breaks off stays taken
        (b"1e+x\n", NOT_NEGATIVE, b"0", 3),
        # an empty file
        (b"", NOT_NEGATIVE, b"0", 0),
        # A field longer than the stream buffer's block, then more lines.
        (b"1." + b"0" * 20000 + b"\n9\n", NOT_NEGATIVE, b"1", 20002),
    ]

    def run_on(self, name, stdin):
        stub = write_stub(self.path(name, "stub"))  # reads nothing
        p = run([APSOLUTNA], env={"COMSPEC": stub}, stdin=stdin)
        self.assertEqual(p.returncode, 0)
        self.assertEqual(log_of(stub), ONE_START)
        return p.stdout

    def test_offset_after_the_number_in_a_file(self):
        for i, (given, message, number, offset) in enumerate(self.FILES):
            with self.subTest(input=given[:20], length=len(given)):
                with open(self.path(f"in{i}"), "w+b") as f:
                    f.write(given)
                    f.seek(0)
                    out = self.run_on(f"case{i}", f)
                    self.assertEqual(out, dialogue(message, number))
                    self.assertEqual(os.lseek(f.fileno(), 0, os.SEEK_CUR), offset)
                    self.assertEqual(f.read(), given[offset:])  # what the next reader gets

    def test_runs_in_a_row_read_a_number_each(self):
        # As { apsolutna; apsolutna; } < nums.txt, with the pause of cmd.exe,
        # which reads the line end after each number.
        with open(self.path("nums.txt"), "w+b") as f:
            f.write(b"1\n2\n3\n")
            f.seek(0)
            shown = [run([APSOLUTNA], stdin=f).stdout for _ in range(2)]
            self.assertEqual(shown, [dialogue(NOT_NEGATIVE, b"1") + PAUSE_PROMPT + b"\n",
                                     dialogue(NOT_NEGATIVE, b"2") + PAUSE_PROMPT + b"\n"])
            self.assertEqual(f.read(), b"3\n")

    def test_pipe_and_device_unchanged(self):
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        os.write(writer, b"1\n2\n3\n")
        os.close(writer)
        self.assertEqual(self.run_on("pipe", reader), dialogue(NOT_NEGATIVE, b"1"))
        self.assertEqual(os.read(reader, 100), b"")  # the block read took it all
        with open("/dev/null", "rb") as null:
            self.assertEqual(self.run_on("null", null), dialogue(NOT_NEGATIVE, b"0"))
            self.assertEqual(os.lseek(null.fileno(), 0, os.SEEK_CUR), 0)


class InputGivenBackOnLargeFiles(TempDirTest):
    """On a file of more than 4 GiB the offset is given back as on a small
    one, wherever the number lies: a program whose file offsets have 32 bits
    cannot even ask the size of such a file, and keeps its read-ahead."""

    SIZE = (1 << 32) + 8192
    # Where the number starts: the lines straddle 2^31 and 2^32.
    AT = [0, (1 << 31) - 4, (1 << 32) - 4]
    LINES = b"-7\n8\n9\n"

    def sparse_file(self):
        """A file of SIZE bytes, all of them holes but the lines at each of
        AT: none of it on disk.  Skips where the file system cannot make one."""
        path = self.path("large")
        with open(path, "wb") as f:
            try:
                f.truncate(self.SIZE)
            except OSError as e:
                self.skipTest("no file of %d bytes here: %s" % (self.SIZE, e))
            if os.fstat(f.fileno()).st_blocks * 512 >= 1 << 20:
                self.skipTest("the file system here makes no sparse files")
            for at in self.AT:
                f.seek(at)
                f.write(self.LINES)
        return path

    def test_number_before_2_31_and_2_32(self):
        path = self.sparse_file()
        stub = write_stub(self.path("stub"))  # reads nothing
        for at in self.AT:
            with self.subTest(number_at="%d (0x%x)" % (at, at)):
                with open(path, "rb", buffering=0) as f:
                    os.lseek(f.fileno(), at, os.SEEK_SET)
                    p = run([APSOLUTNA], env={"COMSPEC": stub}, stdin=f)
                    self.assertEqual(p.stdout, dialogue(NEGATIVE, b"7"))
                    self.assertEqual(p.returncode, 0)
                    # Just after the number, for the next reader.
                    offset = os.lseek(f.fileno(), 0, os.SEEK_CUR)
                    self.assertEqual(offset, at + 2, "offset 0x%x" % offset)
                    self.assertEqual(f.read(6), b"\n8\n9\n\0")

    def test_runs_in_a_row_read_a_number_each(self):
        # { apsolutna; apsolutna; } < large, with the pause of cmd.exe,
        # which reads the line end after each number.
        path = self.sparse_file()
        for at in self.AT:
            with self.subTest(number_at="%d (0x%x)" % (at, at)):
                with open(path, "rb", buffering=0) as f:
                    os.lseek(f.fileno(), at, os.SEEK_SET)
                    shown = [run([APSOLUTNA], stdin=f).stdout for _ in range(2)]
                    self.assertEqual(shown, [
                        dialogue(NEGATIVE, b"7") + PAUSE_PROMPT + b"\n",
                        dialogue(NOT_NEGATIVE, b"8") + PAUSE_PROMPT + b"\n"])
                    offset = os.lseek(f.fileno(), 0, os.SEEK_CUR)
                    self.assertEqual(offset, at + 5, "offset 0x%x" % offset)
                    self.assertEqual(f.read(3), b"9\n\0")


WITHOUT_PROC = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "..", "support", "without_proc")
OVERLAID = os.path.join(os.path.dirname(WITHOUT_PROC), "overlaid")
SKIPPED = 77  # what without_proc and this group exit with where refused


class PauseWithoutProc(TempDirTest):
    """Where the system does not tell the program its own file (no /proc),
    the name it was started by still leads to the cmd.exe beside it."""

    def pauses(self, program, cwd=None, name=None):
        """Runs `program` without /proc, started by the name `name` (argv[0])
        when given, and sees it pause through the cmd.exe beside it."""
        if name is None:
            command = [program]
        else:
            command = [sys.executable, "-c", "import os, sys; os.execv(sys.argv[1], sys.argv[2:])",
                       program, name]
        p = run([WITHOUT_PROC] + command, b"2.5\n", cwd=cwd)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, dialogue(NOT_NEGATIVE, b"2.5") + PAUSE_PROMPT + b"\n")

    def test_started_by_a_path(self):
        folder, name = os.path.split(APSOLUTNA)
        os.symlink(APSOLUTNA, self.path("link"))
        cases = [("absolute", APSOLUTNA, None),
                 ("relative", os.path.join(".", name), folder),
                 ("relative with ..", os.path.join("..", os.path.basename(folder), name), folder),
                 ("a link elsewhere", "./link", self.dir)]
        for label, program, cwd in cases:
            with self.subTest(started_as=label):
                self.pauses(program, cwd)

    def test_started_by_another_name(self):
        # Where the system passes the path the program was started by, a
        # name that says otherwise does not mislead it: not a bare name, nor
        # one that leads to another cmd.exe.
        decoy = write_stub(self.path("decoy", "cmd.exe"))
        folder, name = os.path.split(APSOLUTNA)
        cases = [("bare name", APSOLUTNA, None, name),
                 ("another folder", APSOLUTNA, None, self.path("decoy", name)),
                 ("relative path, another folder", os.path.join(".", name), folder,
                  os.path.join(os.path.relpath(self.dir, folder), "decoy", name))]
        for label, program, cwd, argv0 in cases:
            with self.subTest(started_as=label):
                self.pauses(program, cwd, argv0)
        self.assertEqual(log_of(decoy), b"")


    def pauses_from_an_open_file(self, name, cwd=None, around=(), program=APSOLUTNA):
        """Runs `program` without /proc, started from its open file (fexecve)
        by the name `name`, and sees it pause: the path the system passes
        then names the open file under /proc, which is hidden.  `around`
        is what the run is started through inside the namespace."""
        why = binfmt_lacks(APSOLUTNA, "O")
        if why:
            self.skipTest(why)
        start = ("import os, sys\n"
                 "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                 "os.set_inheritable(fd, True)\n"
                 "os.execve(fd, sys.argv[2:], os.environ)\n")
        p = run(list(around) + [WITHOUT_PROC, sys.executable, "-c", start, program, name],
                b"2.5\n", cwd=cwd)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, dialogue(NOT_NEGATIVE, b"2.5") + PAUSE_PROMPT + b"\n")

    def test_started_from_an_open_file(self):
        # Neither /proc nor the path the system passes tell: the name it was
        # started by leads to the cmd.exe beside it.
        folder, name = os.path.split(APSOLUTNA)
        for label, argv0, cwd in (("absolute", APSOLUTNA, None),
                                  ("relative", os.path.join(".", name), folder)):
            with self.subTest(name=label):
                self.pauses_from_an_open_file(argv0, cwd)

    def test_installed_from_an_open_file_by_a_bare_name(self):
        # Nothing tells the program its folder: it finds the cmd.exe
        # installed in the libexec folder of the prefix it was built for,
        # here laid over the system's folders in a namespace of the run's
        # own.
        bindir = os.environ.get("APSOLUTNA_INSTALLED_BINDIR")
        libexec = os.environ.get("APSOLUTNA_INSTALLED_LIBEXEC")
        if not (bindir and libexec):
            self.skipTest("APSOLUTNA_INSTALLED_BINDIR and APSOLUTNA_INSTALLED_LIBEXEC, "
                          "which the build sets, are not set")

        def there(folder):  # the nearest folder that exists
            while not os.path.isdir(folder):
                folder = os.path.dirname(folder)
            return folder
        base = os.path.commonpath([there(bindir), there(libexec)])
        tree = self.path("tree")
        for source, target in ((APSOLUTNA, os.path.join(bindir, "apsolutna")),
                               (CMD, os.path.join(libexec, "cmd.exe"))):
            copy = os.path.join(tree, os.path.relpath(target, base))
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            shutil.copy2(source, copy)
        p = run([OVERLAID, base, tree, "true"])
        if p.returncode == SKIPPED:
            self.skipTest(p.stderr.decode().strip())
        self.pauses_from_an_open_file("apsolutna", "/", (OVERLAID, base, tree),
                                      os.path.join(bindir, "apsolutna"))


class InterpreterSignals(TempDirTest):
    """The interpreter starts with the signal handling the program was
    started with, whatever the program does while it waits."""

    # Those the program ignores itself or hands on to the interpreter.
    WATCHED = {signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGXFSZ,
               signal.SIGHUP, signal.SIGTERM, signal.SIGALRM, signal.SIGTSTP}

    def interpreter_signals(self, preexec_fn=None):
        stub = write_stub(self.path("stub"),
                          'exec cat /proc/self/status > "$0.status"')
        p = run([APSOLUTNA], b"2.5\n", env={"COMSPEC": stub},
                preexec_fn=preexec_fn)
        self.assertEqual(p.returncode, 0)
        with open(stub + ".status") as f:
            return signal_sets(f.read())

    def test_default_handling_in_the_interpreter(self):
        sets = self.interpreter_signals()
        self.assertEqual(sets["SigIgn"] & self.WATCHED, set())
        self.assertEqual(sets["SigBlk"] & (self.WATCHED | {signal.SIGCHLD, signal.SIGCONT}),
                         set())

    def test_signals_ignored_by_the_caller_stay_ignored(self):
        def ignore():
            for s in self.WATCHED:
                signal.signal(s, signal.SIG_IGN)
        sets = self.interpreter_signals(ignore)
        self.assertEqual(sets["SigIgn"] & self.WATCHED, self.WATCHED)


class PauseUnderSignals(TempDirTest):
    """Signals to the program while its interpreter waits: the interpreter
    gets them first, and the program ends or stops with it."""

    ENDING = (signal.SIGTERM, signal.SIGHUP)
    # The stub notes each of these, then takes a while to end.  It waits in
    # short sleeps, after each of which the shell runs its traps: a child
    # left in the background could miss the signal and hold the output open.
    WAITING = "".join(
        "trap 'echo %s >> \"$0.got\"; sleep 0.3; echo ended >> \"$0.got\"; exit 0' %s\n"
        % (s.name, s.name[3:]) for s in ENDING) + (
        'echo $$ > "$0.new" && mv "$0.new" "$0.pid"\n'
        "while :; do sleep 0.1; done\n")

    def start(self):
        """The program in a process group of its own, as a shell starts a
        job, with the stub waiting; returns the program and the stub's pid."""
        stub = write_stub(self.path("stub"), self.WAITING)

        def job():
            default_signals()
            os.setpgid(0, 0)
            for s in self.ENDING + (signal.SIGTSTP, signal.SIGCONT):
                signal.signal(s, signal.SIG_DFL)
        p = subprocess.Popen([APSOLUTNA], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=dict(BASE_ENV, COMSPEC=stub), preexec_fn=job)
        self.addCleanup(self.end, p)
        await_true(self, "the stub to start", lambda: os.path.exists(stub + ".pid"))
        with open(stub + ".pid") as f:
            return p, stub, int(f.read())

    def end(self, p):
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
        p.communicate(timeout=TIMEOUT)

    def test_ending_signal_goes_to_the_interpreter_first(self):
        for sig in self.ENDING:
            with self.subTest(signal=sig.name):
                p, stub, interpreter = self.start()
                os.kill(p.pid, sig)
                out, err = p.communicate(timeout=TIMEOUT)
                self.assertEqual(p.returncode, -sig)
                self.assertEqual(out, dialogue(NOT_NEGATIVE, b"0"))
                self.assertEqual(err, b"")
                # The stub was sent the signal and had ended before the program did.
                with open(stub + ".got") as f:
                    self.assertEqual(f.read(), sig.name + "\nended\n")
                self.assertIsNone(process_state(interpreter))
                os.remove(stub + ".pid")
                os.remove(stub + ".got")

    def test_stop_and_continue_take_the_interpreter_along(self):
        p, stub, interpreter = self.start()
        both = lambda state: lambda: (process_state(p.pid) == state
                                      and process_state(interpreter) == state)
        os.kill(p.pid, signal.SIGTSTP)
        await_true(self, "both to stop", both("T"))
        os.kill(p.pid, signal.SIGCONT)
        await_true(self, "both to wait again", both("S"))
        os.kill(p.pid, signal.SIGTERM)
        p.communicate(timeout=TIMEOUT)
        self.assertEqual(p.returncode, -signal.SIGTERM)


@timing_group
class OutOfMemory(unittest.TestCase):
    """With its address space limited, the program runs the whole dialogue,
    or says it is out of memory and ends with status 1, or never gets to
    its prompt: the kernel gives up on the exec, or the C library's start-up
    does, with a message and status 127 or, in a narrow band of limits, by
    SIGSEGV.  It never aborts, and no signal ends a run at a limit at which
    a smaller one ran whole."""

    # The band of limits at which the C library's own start-up ends the
    # program by SIGSEGV before main, in KiB above the smallest limit at
    # which the exec finished (the floor): its first allocations fail, and
    # the path that should report it takes a null pointer.  Below the floor
    # the kernel ends the process inside the exec, by SIGSEGV as well: the
    # fixture tells the two apart.  BENCHMARKS.md gives the limits measured
    # for each kind of build; the scan's 16 KiB steps find the floor up to
    # 12 KiB high, hence the margins.
    SIGNAL_BAND = {"static": (16, 176), "dynamic": (0, 48)}
    STEP = 16

    def outcome(self, kib):
        """How the dialogue ends with the address space limited to `kib`
        KiB: "whole", "no pause" (no interpreter could start), "out of
        memory" (the program's own line), "refused" (the kernel gave up on
        the exec: no instruction of the program ran), "start-up failed" (the
        loader or the C library said why, before main, status 127),
        "signal" (SIGSEGV before the prompt, without a word), or what
        happened."""
        p, report = exec_limited(kib, [APSOLUTNA], b"2.5\n")
        if report and report[0] == "untraced":
            self.skipTest("the fixture cannot trace its child here (errno %s), and so cannot "
                          "tell the kernel's refusal from the program's end" % report[1])
        what = " ".join(report)
        if p.returncode != 0 or len(report) != 2:
            return "fixture status %d, report %r" % (p.returncode, what)
        if report[0] in ("refused", "killed") and p.stdout == p.stderr == b"":
            return "refused"
        answer = dialogue(NOT_NEGATIVE, b"2.5")
        if what == "exit 0" and p.stdout == answer + PAUSE_PROMPT + b"\n":
            return "whole"
        if what == "exit 0" and p.stdout == answer and p.stderr == b"":
            return "no pause"
        if (what == "exit 1" and p.stderr == b"apsolutna: out of memory\n"
                and answer.startswith(p.stdout)):
            return "out of memory"
        if (what == "exit 127" and p.stdout == b"" and p.stderr != b""
                and b"terminate" not in p.stderr):
            return "start-up failed"
        if what == "signal %d" % signal.SIGSEGV and p.stdout == p.stderr == b"":
            return "signal"
        return "%s, output %r, errors %r" % (what, p.stdout, p.stderr)

    def test_address_space_limits(self):
        if emulated(APSOLUTNA):
            self.skipTest("the program runs under an emulator, whose own needs the limit counts")
        if not os.access(EXEC_LIMITED, os.X_OK):
            self.skipTest("no exec_limited fixture (APSOLUTNA_EXEC_LIMITED): Linux only")
        if self.outcome(256 * 1024) != "whole":
            self.skipTest("the program needs more than 256 MiB of address space here "
                          "(a sanitizer's runtime reserves its shadow memory)")
        # From half a MiB: the static musl program runs whole from under
        # 1 MiB, and fails for want of memory just below that.
        seen = {kib: self.outcome(kib) for kib in range(512, 8192, self.STEP)}
        print(self.summary(seen))
        ran = [kib for kib, what in seen.items() if what != "refused"]
        whole = [kib for kib, what in seen.items() if what == "whole"]
        self.assertTrue(whole, "no limit up to 8 MiB let the program run whole")
        self.assertIn("out of memory", seen.values())
        kind = "static" if statically_linked(APSOLUTNA) else "dynamic"
        low, high = (min(ran) + edge for edge in self.SIGNAL_BAND[kind])
        for kib, what in seen.items():
            with self.subTest(kib=kib):
                self.assertIn(what, ("whole", "no pause", "out of memory", "refused",
                                     "start-up failed", "signal"))
                if what == "signal":
                    self.assertLess(kib, min(whole), "a signal where a smaller limit ran whole")
                    self.assertTrue(low <= kib <= high,
                                    "a signal outside the C library's start-up band of a %s "
                                    "program, %d-%d KiB (the exec finishes from %d KiB)"
                                    % (kind, low, high, min(ran)))

    def summary(self, seen):
        """The scan as ranges of one outcome, "512-2176 refused, ..." (KiB)."""
        ranges = []
        for kib, what in seen.items():
            if ranges and ranges[-1][2] == what:
                ranges[-1][1] = kib
            else:
                ranges.append([kib, kib, what])
        return "address space (KiB): " + ", ".join("%d-%d %s" % tuple(r) for r in ranges)


class PauseWithoutTerminal(TempDirTest):
    """cmd.exe on pipes and files: one byte, or the end of input, ends the
    pause; it understands /c PAUSE and nothing else."""

    def test_pause_takes_one_byte(self):
        with open(self.path("in"), "w+b") as f:
            f.write(b"xy")
            f.seek(0)
            p = run([CMD, "/c", "PAUSE"], stdin=f)
            self.assertEqual(f.tell(), 1)  # "y" is left for whoever reads next
        self.assertEqual(p.stdout, PAUSE_PROMPT + b"\n")
        self.assertEqual(p.returncode, 0)

    def test_pause_ends_with_the_process_that_started_it(self):
        # Its input still open, the pause does not outlive its parent.
        reader, writer = os.pipe()
        self.addCleanup(os.close, writer)
        out_reader, out_writer = os.pipe()
        self.addCleanup(os.close, out_reader)
        parent = subprocess.Popen(["/bin/sh", "-c", '"$0" /c PAUSE; exit 0', CMD],
                                  stdin=reader, stdout=out_writer, preexec_fn=child_setup())
        self.addCleanup(parent.wait)
        os.close(reader)
        os.close(out_writer)
        read_until(self, out_reader, PAUSE_PROMPT)
        interpreter = children_of(parent.pid)[0]
        parent.kill()
        took = seconds_until(lambda: gone(interpreter))
        self.assertIsNotNone(took, "the pause outlives its parent")
        self.assertLess(took, ENDS_WITH_THE_PROGRAM, PROMISED)

    def test_pause_at_end_of_input(self):
        for word in ("PAUSE", "pause", "PaUsE"):
            for switch in ("/c", "/C"):
                with self.subTest(command=(switch, word)):
                    p = run([CMD, switch, word], b"")
                    self.assertEqual(p.stdout, PAUSE_PROMPT + b"\n")
                    self.assertEqual(p.stderr, b"")
                    self.assertEqual(p.returncode, 0)

    def test_other_commands_are_refused(self):
        for args in ([], ["/c"], ["/c", "DIR"], ["/k", "PAUSE"], ["PAUSE"],
                     ["/c", "PAUSE", "x"], ["/c", "PAUSED"], ["/c", "PAUS"],
                     ["/c", "PAUSE "], ["/c", ""]):
            with self.subTest(args=args):
                p = run([CMD] + args, b"x")
                self.assertEqual(p.stdout, b"")
                self.assertTrue(p.stderr.endswith(b"\n"))
                self.assertEqual(p.stderr.count(b"\n"), 1)
                self.assertNotEqual(p.returncode, 0)


class PauseAtTerminal(unittest.TestCase):
    """The dialogue and the real cmd.exe at a terminal."""

    def answer(self, t, line, message, number):
        """Types `line` at the prompt and sees the dialogue up to the pause."""
        self.assertEqual(t.read_until(PROMPT), PROMPT)  # before any key
        t.type(line + b"\r")
        self.assertEqual(t.read_until(PAUSE_PROMPT),
                         on_screen(line, message, number)[len(PROMPT):])

    def assert_ended_cleanly(self, t):
        self.assertEqual(t.proc.wait(TIMEOUT), 0)
        self.assertEqual(t.rest(), b"\r\n")  # the key is not echoed
        self.assertEqual(pending_input(t.slave), 0)
        self.assertEqual(termios.tcgetattr(t.slave), t.settings)

    def test_pause_waits_for_a_key(self):
        # The rest of the answer's line is the program's, not a key.
        for line, message, number in ((b"-7", NEGATIVE, b"7"),
                                      (b"12abc", NOT_NEGATIVE, b"12")):
            with self.subTest(answer=line):
                t = Terminal(self)
                self.answer(t, line, message, number)
                self.assertTrue(t.waiting())
                t.type(b"x")
                self.assert_ended_cleanly(t)

    def test_one_key_ends_the_pause(self):
        # With the terminal's own settings its driver acts on the control
        # keys by itself: signals, flow control, line editing.  At the pause
        # each is a key like any other.
        keys = [("letter", [b"x"]),
                ("Enter", [b"\r"]),
                ("arrow", [b"\x1b[A"]),
                ("function key", [b"\x1b[15~"]),
                ("arrow in parts", [b"\x1b", b"[A"]),
                ("Escape alone", [b"\x1b"]),         # ends after the wait for more
                ("letter in two bytes", [b"\xc4\x8d"]),
                ("Ctrl+C", [b"\x03"]),               # interrupt (ISIG)
                ("Ctrl+\\", [b"\x1c"]),              # quit (ISIG)
                ("Ctrl+Z", [b"\x1a"]),               # suspend (ISIG)
                ("Ctrl+S", [b"\x13"]),               # stop output (IXON)
                ("Ctrl+Q", [b"\x11"]),               # start output (IXON)
                ("Ctrl+V", [b"\x16"]),               # next key literally (IEXTEN)
                ("Ctrl+O", [b"\x0f"]),               # discard output (IEXTEN)
                ("Ctrl+T", [b"\x14"]),               # status, on BSD (IEXTEN)
                ("Ctrl+D", [b"\x04"]),               # end of input (ICANON)
                ("Backspace", [b"\x7f"]),            # erase a character (ICANON)
                ("Ctrl+U", [b"\x15"]),               # erase the line (ICANON)
                ("Ctrl+W", [b"\x17"]),               # erase a word (ICANON, IEXTEN)
                ("Ctrl+R", [b"\x12"])]               # reprint the line (ICANON, IEXTEN)
        for name, parts in keys:
            with self.subTest(key=name):
                t = Terminal(self)
                self.answer(t, b"-7", NEGATIVE, b"7")
                if len(parts) == 1:
                    t.type(parts[0])
                else:  # the rest once the pause has read the first part and waits on
                    type_while_it_waits(self, t.interpreter(), t, *parts)
                self.assert_ended_cleanly(t)

    def test_signal_during_the_pause_restores_the_terminal(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                t = Terminal(self)
                self.answer(t, b"2.5", NOT_NEGATIVE, b"2.5")
                os.kill(t.interpreter(), sig)
                self.assertEqual(t.proc.wait(TIMEOUT), 0)
                self.assertEqual(termios.tcgetattr(t.slave), t.settings)


    def test_interpreter_alone_ended_by_a_signal(self):
        # cmd.exe on a terminal of its own, with no program around it to
        # put the settings back: it puts them back itself.
        for sig, screen in ((signal.SIGTERM, b"\r\n"), (signal.SIGHUP, b"\r\n"),
                            (signal.SIGINT, b""), (signal.SIGALRM, b"")):
            with self.subTest(signal=sig.name):
                t = PseudoTerminal(self)

                def own_terminal():
                    default_signals()
                    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
                    no_core_dumps()
                p = subprocess.Popen([CMD, "/c", "PAUSE"], stdin=t.slave, stdout=t.slave,
                                     stderr=t.slave, env=BASE_ENV, start_new_session=True,
                                     preexec_fn=own_terminal)
                self.addCleanup(kill_if_there, p.pid)
                t.read_until(PAUSE_PROMPT)
                await_reading(self, p.pid, "the pause")
                self.assertTrue(raw(t.slave))
                os.kill(p.pid, sig)
                self.assertEqual(p.wait(TIMEOUT), -sig)
                self.assertEqual(t.rest(), screen)
                self.assertEqual(termios.tcgetattr(t.slave), t.settings,
                                 "the terminal is not as before the pause")


class PauseInAJob(unittest.TestCase):
    """The real cmd.exe with the program run as a job by an interactive
    shell: the pause never outlives the program nor leaves the terminal out
    of line mode, and a key is one key."""

    # Who gets which signal at the pause, the program's end, and what the
    # screen shows after the pause's prompt.  SIGTERM and SIGHUP end the
    # pause with its line end.
    CASES = [
        ("program", signal.SIGTERM, "killed by SIGTERM", b"\r\n"),
        ("program", signal.SIGHUP, "killed by SIGHUP", b"\r\n"),
        ("program", signal.SIGKILL, "killed by SIGKILL", b""),
        ("interpreter", signal.SIGTERM, "exit 0", b"\r\n"),
        ("interpreter", signal.SIGALRM, "exit 0", b""),
        ("interpreter", signal.SIGKILL, "exit 0", b""),  # the program puts the settings back
    ]

    def at_the_pause(self, shell):
        """Answers the program's question and waits for the pause."""
        shell.read_until(PROMPT)
        shell.type(b"2.5\r")
        shell.read_until(PAUSE_PROMPT)
        return shell.interpreter()

    def assert_shell_has_the_terminal(self, shell, screen):
        self.assertEqual(shell.rest(), screen)
        self.assertEqual(termios.tcgetattr(shell.slave), shell.settings)
        self.assertEqual(shell.line(), b"echo one\n")

    def run_case(self, target, sig, ended, screen):
        shell = StandInShell(self)
        interpreter = self.at_the_pause(shell)
        os.kill(shell.program if target == "program" else interpreter, sig)
        took = seconds_until(lambda: gone(interpreter))
        self.assertEqual(shell.status(), ended)
        self.assertIsNotNone(took, "the interpreter is still there")
        if target == "program":
            self.assertLess(took, ENDS_WITH_THE_PROGRAM, PROMISED)
        self.assert_shell_has_the_terminal(shell, screen)

    def test_interpreter_output_reader_gone(self):
        # The output a pipe whose reader leaves after the question: the
        # interpreter's prompt is the first write nobody reads, and SIGPIPE
        # ends it; the program waited for it and exits.
        reader, writer = os.pipe()
        shell = StandInShell(self, stdout=writer)
        os.close(writer)
        read_until(self, reader, PROMPT)
        os.close(reader)
        shell.type(b"2.5\r")
        self.assertEqual(shell.status(), "exit 0")
        shell.read_until(b"2.5\r\n")
        self.assert_shell_has_the_terminal(shell, b"")

    def test_stopped_at_the_pause_then_in_front_again(self):
        # SIGTSTP to the program stops the interpreter, then the program;
        # "fg" continues both, and the pause takes the key input again.
        shell = StandInShell(self)
        interpreter = self.at_the_pause(shell)
        os.kill(shell.program, signal.SIGTSTP)
        took = seconds_until(lambda: process_state(interpreter) == "T")
        self.assertEqual(shell.status(), "stopped")
        self.assertIsNotNone(took, "the interpreter did not stop")
        self.assert_shell_has_the_terminal(shell, b"")
        os.write(shell.commands, b"fg\n")
        took = seconds_until(lambda: process_state(interpreter) == "S" and raw(shell.slave))
        self.assertIsNotNone(took, "the interpreter does not wait again")
        shell.read_until(b"echo one\r\n")  # echoed while stopped
        shell.type(b"x")
        self.assertEqual(shell.status(), "exit 0")
        self.assert_shell_has_the_terminal(shell, b"\r\n")

    def test_signals_at_the_pause(self):
        for target, sig, ended, screen in self.CASES:
            with self.subTest(target=target, signal=sig.name):
                self.run_case(target, sig, ended, screen)

    # Stopped from outside at the pause (kill -TSTP -PGID), then ended by a
    # signal to the job: continued in the background first ("bg", then
    # kill %1), or still stopped (kill %1 sends SIGCONT after the signal).
    JOB_CASES = [("bg", signal.SIGTERM), ("bg", signal.SIGHUP),
                 ("stopped", signal.SIGTERM), ("stopped", signal.SIGHUP)]

    def test_stopped_job_ends_by_a_kill(self):
        for how, sig in self.JOB_CASES:
            with self.subTest(how=how, signal=sig.name):
                shell = StandInShell(self)
                interpreter = self.at_the_pause(shell)
                os.killpg(shell.program, signal.SIGTSTP)
                self.assertEqual(shell.status(), "stopped")
                self.assert_shell_has_the_terminal(shell, b"")
                if how == "bg":
                    os.write(shell.commands, b"bg\n")
                    await_true(self, "the job to run in the background",
                               lambda: process_state(interpreter) not in ("T", None))
                if how == "stopped":
                    os.write(shell.commands, b"wt\n")
                os.killpg(shell.program, sig)
                if how == "stopped":
                    os.killpg(shell.program, signal.SIGCONT)
                # Never stopped again by a change of the terminal.
                self.assertEqual(shell.status(), "killed by " + sig.name)
                self.assertIsNotNone(seconds_until(lambda: gone(interpreter)),
                                     "the interpreter is still there")
                shell.read_until(b"echo one\r\n")  # echoed while stopped
                self.assert_shell_has_the_terminal(shell, b"")

    def test_whole_job_stop_with_the_interpreter_last(self):
        # A stop of the whole job (kill -TSTP -PGID) reaches each process
        # of the job, and the interpreter a second time from the program.
        # Here it reaches the interpreter first, which takes it only once
        # the program has stopped and the shell has the terminal, as on a
        # loaded machine: the program's own restore is the one in time (the
        # shell keeps what it finds, as some shells do), and the
        # interpreter, with the program's stop waiting for it, stops once.
        shell = StandInShell(self, keeps=True)
        interpreter = self.at_the_pause(shell)
        hold = SignalHold(self, interpreter)
        os.kill(interpreter, signal.SIGTSTP)
        self.assertEqual(hold.held_at(), signal.SIGTSTP)
        os.kill(shell.program, signal.SIGTSTP)
        self.assertEqual(shell.status(), "stopped")
        self.assertEqual(termios.tcgetattr(shell.slave), shell.settings,
                         "the terminal is not the shell's when the program stops")
        hold.release(signal.SIGTSTP)
        await_true(self, "the interpreter to stop", lambda: process_state(interpreter) == "T")
        self.assertEqual(shell.line(), b"echo one\n")
        shell.read_until(b"echo one\r\n")
        # Continued by the program, whose SIGCONT is then the only one, the
        # interpreter waits again in the background, and does not stop a
        # second time.
        os.write(shell.commands, b"wt\n")
        os.kill(shell.program, signal.SIGCONT)
        await_true(self, "the interpreter to wait again after one continue",
                   lambda: process_state(interpreter) == "S")
        os.kill(shell.program, signal.SIGTERM)
        self.assertEqual(shell.status(), "killed by SIGTERM")
        self.assertIsNotNone(seconds_until(lambda: gone(interpreter)),
                             "the interpreter is still there")
        self.assert_shell_has_the_terminal(shell, b"")

    def test_program_killed_leaves_the_shells_settings(self):
        # Once the shell has the terminal back and reads with its own
        # settings, nothing of the run changes them.
        shell = StandInShell(self, editor=True)
        interpreter = self.at_the_pause(shell)
        os.kill(shell.program, signal.SIGKILL)
        self.assertEqual(shell.status(), "killed by SIGKILL")
        took = seconds_until(lambda: gone(interpreter))
        self.assertIsNotNone(took, "the interpreter is still there")
        self.assertLess(took, ENDS_WITH_THE_PROGRAM, PROMISED)
        self.assertEqual(termios.tcgetattr(shell.slave), line_editor(shell.settings))
        self.assertEqual(shell.line(), b"echo one\n")
        self.assertEqual(termios.tcgetattr(shell.slave), line_editor(shell.settings))

    def test_arrow_key_held(self):
        # One press ends the pause; the presses after it are the shell's.
        arrow = b"\x1b[A"
        for apart in (0, 0.03):
            with self.subTest(seconds_apart=apart):
                shell = StandInShell(self)
                self.at_the_pause(shell)
                for _ in range(5):
                    shell.type(arrow)
                    time.sleep(apart)
                self.assertEqual(shell.status(), "exit 0")
                self.assertEqual(termios.tcgetattr(shell.slave), shell.settings)
                self.assertEqual(shell.line(), arrow * 4 + b"echo one\n")

    def test_non_blocking_terminal(self):
        # Left non-blocking by some other program, the terminal still makes
        # both the question and the pause wait.
        shell = StandInShell(self, blocking=False)
        shell.read_until(PROMPT)
        await_reading(self, shell.program, "the program")
        self.assertEqual(shell.rest(), b"")
        shell.type(b"-7\r")
        self.assertEqual(shell.read_until(PAUSE_PROMPT),
                         on_screen(b"-7", NEGATIVE, b"7")[len(PROMPT):])
        await_reading(self, shell.interpreter(), "the pause")
        self.assertEqual(shell.rest(), b"")
        shell.type(b"x")
        self.assertEqual(shell.status(), "exit 0")
        self.assert_shell_has_the_terminal(shell, b"\r\n")

    def test_non_blocking_input_still_waits(self):
        # Left non-blocking by some other program, the input is made
        # blocking: the pause waits for its key all the same.
        t = PseudoTerminal(self)
        pipe_reader, pipe_writer = os.pipe()
        self.addCleanup(os.close, pipe_reader)
        self.addCleanup(os.close, pipe_writer)
        for name, given, keys in (("terminal", t.slave, t.master),
                                  ("pipe", pipe_reader, pipe_writer)):
            with self.subTest(stdin=name):
                os.set_blocking(given, False)
                p = subprocess.Popen([CMD, "/c", "PAUSE"], stdin=given, stdout=t.slave,
                                     start_new_session=True, preexec_fn=child_setup())
                self.addCleanup(p.kill)
                t.read_until(PAUSE_PROMPT)
                await_reading(self, p.pid, "the pause")
                self.assertIsNone(p.poll(), "the pause did not wait")
                os.write(keys, b"x")
                self.assertEqual(p.wait(TIMEOUT), 0)
                self.assertTrue(os.get_blocking(given))


@timing_group
class EarlyKill(unittest.TestCase):
    """SIGKILL to the program while its interpreter is still starting, at
    delays after the start that cover the start of the interpreter: no
    interpreter is left waiting, on a pipe or as a job at a terminal.  Each
    case prints its runs and the interpreters left.  Under an emulator, one
    that has not yet reached cmd.exe's own code (harness.reached_our_code)
    is printed and not counted: it is still starting."""

    def setUp(self):
        # Every process of this case's runs carries it in its environment.
        self.marker = "APSOLUTNA_TEST_RUN=%d-%s" % (os.getpid(), self.id())
        self.addCleanup(self.kill_left)

    def kill_left(self):
        for pid in processes_with(self.marker.encode()):
            kill_if_there(pid)

    def left(self):
        """The interpreters still there once all have had time to end (a
        minute: under an emulator on a loaded machine, one that ends may take
        seconds to start first), each printed with its command and state:
        (those that ran our code, those whose emulator had not got that far
        yet)."""
        marker = self.marker.encode()
        seconds_until(lambda: not processes_with(marker), timeout=60)
        ours = starting = 0
        for pid in processes_with(marker):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    command = f.read().replace(b"\0", b" ").decode(errors="replace")
                state = process_state(pid)
            except OSError:  # gone meanwhile
                continue
            if reached_our_code(pid):
                ours += 1
                print("\nleft: %d %s(state %s)" % (pid, command, state), flush=True)
            else:
                starting += 1
                print("\nleft, its emulator still starting: %d %s(state %s)"
                      % (pid, command, state), flush=True)
        return ours, starting

    @staticmethod
    def delays(runs, first, last):
        """`runs` delays in seconds, spread from `first` to `last` ms."""
        return [(first + (last - first) * i / (runs - 1)) / 1000 for i in range(runs)]

    def kill_after_spawn(self, program, delay):
        """SIGKILL to `program` `delay` seconds after it has started its
        interpreter (or after its end, when it starts none)."""
        children = "/proc/%d/task/%d/children" % (program, program)
        if not os.path.exists(children):
            self.skipTest("the system does not list a process's children (%s)" % children)
        if until_spawned(program) is None:
            self.fail("the program started no interpreter")
        time.sleep(delay)
        os.kill(program, signal.SIGKILL)

    def report(self, where, runs, left, changed=None):
        ours, starting = left
        text = "early SIGKILL %s: %d runs, %d interpreters left" % (where, runs, ours)
        if starting:
            text += " (and %d emulators still starting, not counted)" % starting
        if changed is not None:
            text += ", %d with the terminal or the next line not the shell's" % changed
        print("\n" + text, flush=True)

    def test_on_a_pipe(self):
        delays = self.delays(300, 0, 3)
        env = dict(BASE_ENV, **dict([self.marker.split("=", 1)]))
        inputs = []
        for delay in delays:
            reader, writer = os.pipe()
            inputs.append(writer)  # kept open: a pause left would wait for good
            self.addCleanup(os.close, writer)
            os.write(writer, b"2.5\n")
            p = subprocess.Popen([APSOLUTNA], stdin=reader, stdout=subprocess.DEVNULL,
                                 env=env, preexec_fn=child_setup(no_core_dumps))
            os.close(reader)
            self.kill_after_spawn(p.pid, delay)
            p.wait(TIMEOUT)
        left = self.left()
        self.report("on a pipe", len(delays), left)
        self.assertEqual(left[0], 0)

    def test_as_a_job_at_a_terminal(self):
        delays = self.delays(100, 0, 3)
        changed = 0
        for delay in delays:
            shell = StandInShell(self, env=dict([self.marker.split("=", 1)]))
            shell.type(b"2.5\r")
            self.kill_after_spawn(shell.program, delay)
            self.assertEqual(shell.status(), "killed by SIGKILL")
            # The answer stays for the shell when the program was killed
            # before it read it.
            if (termios.tcgetattr(shell.slave) != shell.settings
                    or shell.line() not in (b"echo one\n", b"2.5\n")):
                changed += 1
        left = self.left()
        self.report("as a job at a terminal", len(delays), left, changed)
        self.assertEqual((left[0], changed), (0, 0))


@timing_group
class PauseForTheProgram(TempDirTest):
    """The pause watches the program it is for, whatever stands between:
    directly its child, under a wrapper script that waits for it, and such
    a wrapper in a user namespace, in a pid namespace with its own /proc
    and with the host's, and with /proc hidden.  Without a kill the pause
    waits for its key; killed at the pause, the program takes its
    interpreter along at once (natively within 50 ms); killed 0-50 ms
    after it started its interpreter, no process of the run is left after
    half a second (under an emulator, after EarlyKill's minute).  Each
    set-up prints its counts."""

    # In a pid namespace the program starts at pid 4, after two others:
    # as pid 1 or 2 it would pass by chance.
    IN_A_NAMESPACE = '/bin/true; /bin/true; "$0"; exec sleep 60 >/dev/null 2>&1'
    SETUPS = (
        ("directly", False, []),
        ("a waiting wrapper", True, []),
        ("a wrapper in a user namespace", True, ["unshare", "--user", "--map-root-user"]),
        ("a wrapper in a pid namespace with its own /proc", True,
         ["unshare", "--pid", "--fork", "--mount-proc", "/bin/sh", "-c", IN_A_NAMESPACE]),
        ("a wrapper in a pid namespace with the host's /proc", True,
         ["unshare", "--pid", "--fork", "/bin/sh", "-c", IN_A_NAMESPACE]),
        ("a wrapper with /proc hidden", True, [WITHOUT_PROC]))
    DELAYS_MS = ((0, 3), (3, 15), (15, 50))
    RUNS = 10  # for each range of delays
    AT_THE_PAUSE = 3  # runs killed at the pause, and runs that wait

    def setUp(self):
        super().setUp()
        self.wrapper = write_wrapper(self.path("wrapper"))
        self.native = not emulated(APSOLUTNA)
        # The manual page's promise (ENDS_WITH_THE_PROGRAM): natively half
        # a second, room for a loaded machine; under an emulator, which may
        # take that long to start, EarlyKill's minute.
        self.allowance = 0.5 if self.native else 60

    def start(self, wrapped, prefix, stdout, marker):
        """The run's outer process, the program's pid and the processes
        that hold the set-up (not counted as left)."""
        env = dict(BASE_ENV, **dict([marker.split("=", 1)]))
        if wrapped:
            env.update(COMSPEC=self.wrapper, REALCMD=CMD)
        reader, writer = os.pipe()
        os.write(writer, b"2.5\n")
        outer = subprocess.Popen(prefix + [APSOLUTNA], stdin=reader, stdout=stdout,
                                 stderr=subprocess.DEVNULL, env=env,
                                 preexec_fn=child_setup(no_core_dumps))
        os.close(reader)  # the writer is kept open: a pause left would wait for good
        if not prefix or prefix[0] != WITHOUT_PROC and "--fork" not in prefix:
            return outer, outer.pid, {outer.pid}, writer
        # Started further down: the program, or its end (the set-up then
        # ends, or in a pid namespace its first process sleeps).
        below = []

        def program_or_end():
            below[:] = descendants(outer.pid)
            return (any(started_as(pid, APSOLUTNA) for pid in below) or outer.poll() is not None
                    or any(started_as(pid, "sleep") for pid in below))
        await_true(self, "the program in its set-up", program_or_end)
        program = next((pid for pid in below if started_as(pid, APSOLUTNA)), None)
        holders = {outer.pid}
        if "--pid" in prefix and below:
            holders.add(below[0])  # the namespace's first process
        return outer, program, holders, writer

    def end(self, outer, holders, *fds):
        """Ends what holds the set-up (the namespace's first process takes
        the rest along) and closes `fds`."""
        for pid in holders:
            kill_if_there(pid)
        outer.wait(TIMEOUT)
        for fd in fds:
            os.close(fd)

    def left_after(self, marker, holders, seconds):
        """The interpreters that ran our code, and the processes in all, of
        the run (but those holding the set-up) still there after `seconds`;
        each is killed."""
        def left():
            return [pid for pid in processes_with(marker.encode()) if pid not in holders]
        seconds_until(lambda: not left(), timeout=seconds)
        found = left()
        interpreters = sum(started_as(pid, CMD) and reached_our_code(pid) for pid in found)
        for pid in found:
            kill_if_there(pid)
        return interpreters, len(found)

    def waits(self, name, wrapped, prefix, run):
        """Whether the pause waited for its key and then the dialogue
        ended as it should, the wrapper, if any, reporting status 0."""
        marker = "APSOLUTNA_TEST_RUN=%d-%s-wait-%d" % (os.getpid(), name, run)
        out_reader, out_writer = os.pipe()
        outer, _, holders, keys = self.start(wrapped, prefix, out_writer, marker)
        os.close(out_writer)
        output = read_until_or_end(out_reader, PAUSE_PROMPT)
        if output.endswith(PAUSE_PROMPT):
            os.write(keys, b"x")
            # The pause's line end, and the wrapper's report (the set-up
            # may hold the output open).
            for _ in range(2 if wrapped else 1):
                output += read_until_or_end(out_reader, b"\n")
        self.end(outer, holders, keys, out_reader)
        expected = dialogue(NOT_NEGATIVE, b"2.5") + PAUSE_PROMPT + b"\n"
        return output == expected + (b"wrapper: status 0\n" if wrapped else b"")

    def ends_after_a_kill_at_the_pause(self, name, wrapped, prefix, run):
        """How long the interpreter (and the wrapper) took to end after a
        SIGKILL to the program at the pause: None when they did not, "skipped"
        when there was no pause."""
        marker = "APSOLUTNA_TEST_RUN=%d-%s-pause-%d" % (os.getpid(), name, run)
        out_reader, out_writer = os.pipe()
        outer, program, holders, keys = self.start(wrapped, prefix, out_writer, marker)
        os.close(out_writer)
        if not read_until_or_end(out_reader, PAUSE_PROMPT).endswith(PAUSE_PROMPT):
            self.end(outer, holders, keys, out_reader)
            return "skipped"
        interpreters = descendants(program)
        self.watched.append(any(program in process_descriptors(pid) or took_the_end_pipe(pid)
                                for pid in interpreters))
        start = time.monotonic()
        os.kill(program, signal.SIGKILL)
        took = seconds_until(lambda: all(gone(pid) for pid in interpreters),
                             interval=0.0005, timeout=self.allowance)
        if took is not None:
            took = time.monotonic() - start
        if program == outer.pid:
            outer.wait(TIMEOUT)
        left = self.left_after(marker, holders | {program}, 0)[1]
        self.end(outer, holders, keys, out_reader)
        return None if left else took

    def kill_after_spawn(self, program, delay):
        """SIGKILL to `program` `delay` seconds after it has started its
        interpreter (or after its end: a pause skipped is counted apart)."""
        if not os.path.exists("/proc/self/task/%d/children" % os.getpid()):
            self.skipTest("the system does not list a process's children "
                          "(/proc/%d/task/%d/children)" % (program, program))
        until_spawned(program, zombie_counts=True)
        time.sleep(delay)
        kill_if_there(program)

    def early_kills(self, name, wrapped, prefix, first, last):
        """The interpreters, and the processes in all, left after early
        kills from `first` to `last` ms after the program started its
        interpreter, half a second (or the allowance) after the last."""
        marker = "APSOLUTNA_TEST_RUN=%d-%s-early-%d" % (os.getpid(), name, first)
        runs = []
        for delay in EarlyKill.delays(self.RUNS, first, last):
            outer, program, holders, keys = self.start(wrapped, prefix, subprocess.DEVNULL, marker)
            if program is not None:  # else it ended already, with no pause
                self.kill_after_spawn(program, delay)
            if program == outer.pid:
                outer.wait(TIMEOUT)
            runs.append((outer, holders, keys))
        every_holder = set().union(*(holders for _, holders, _ in runs))
        left = self.left_after(marker, every_holder, self.allowance)
        for outer, holders, keys in runs:
            self.end(outer, holders, keys)
        return left

    def test_the_pause_ends_with_the_program(self):
        for name, wrapped, prefix in self.SETUPS:
            with self.subTest(setup=name):
                if prefix:
                    # The namespaces alone, around a program that does nothing.
                    unshare = prefix[:prefix.index("/bin/sh")] if "/bin/sh" in prefix else prefix
                    why = can_run(unshare + ["true"])
                    if why is not None:
                        self.skipTest("cannot make the set-up here: " + why)
                if WITHOUT_PROC in prefix and sanitized(APSOLUTNA):
                    self.skipTest("a sanitized program cannot run with /proc hidden")
                skipped = sum(not self.waits(name, wrapped, prefix, run)
                              for run in range(self.AT_THE_PAUSE))
                self.watched = []
                took = [self.ends_after_a_kill_at_the_pause(name, wrapped, prefix, run)
                        for run in range(self.AT_THE_PAUSE)]
                skipped += took.count("skipped")
                ended = [t for t in took if t not in (None, "skipped")]
                text = "early SIGKILL through %s: %d pauses, %d skipped" % (
                    name, 2 * self.AT_THE_PAUSE, skipped)
                text += "; %d killed at the pause, %d left" % (len(took), took.count(None))
                if ended:
                    text += ", the fastest ended %.1f ms after" % (min(ended) * 1000)
                print("\n" + text, flush=True)
                left = []
                for first, last in self.DELAYS_MS:
                    interpreters, processes = self.early_kills(name, wrapped, prefix, first, last)
                    left.append(interpreters)
                    print("early SIGKILL through %s, %d-%d ms after the start: "
                          "%d runs, %d interpreters left (%d processes)"
                          % (name, first, last, self.RUNS, interpreters, processes), flush=True)
                self.assertEqual(skipped, 0, "the pause did not wait")
                self.assertNotIn(None, took, "the pause outlived the program")
                # Seen at once natively: the parent's end always, an
                # ancestor's where the system has process descriptors (else
                # at the next look, a tenth of a second).  Where it has them,
                # the pause holds the program's pipe or a process descriptor
                # on the program, whose end the kernel tells at once; the
                # time only shows that the pause acts on
                # it, and on a loaded machine that takes tens of
                # milliseconds.  The fastest of a few: one run slowed by a
                # loaded machine is no fault; an end seen late, every time,
                # is.
                if self.native and pause_uses_process_descriptors():
                    self.assertNotIn(False, self.watched,
                                     "the pause held neither the pipe nor a process descriptor")
                if self.native and ended and (not wrapped or pause_uses_process_descriptors()):
                    late = 0.25 if pause_uses_process_descriptors() else 0.05
                    self.assertLess(min(ended), late, "the program's end was seen late")
                self.assertEqual(left, [0] * len(self.DELAYS_MS), "interpreters left")


class PauseHint(TempDirTest):
    """cmd.exe run by hand with each kind of APSOLUTNA_PAUSE_PARENT and no
    pipe: as if absent, or naming a process that is there, it waits for its
    key; a process that has ended, or itself, ends it at once with status
    1, without its prompt.  Anything but decimal digits that name a process
    id is no hint at all."""

    def dead_pid(self):
        p = subprocess.Popen(["/bin/true"])
        p.wait()
        return p.pid

    def outcome(self, args, hint):
        """(status, whether it waited for a key) for cmd.exe started by
        `args` with the hint `hint` (None: none)."""
        env = dict(BASE_ENV)
        if hint is not None:
            env["APSOLUTNA_PAUSE_PARENT"] = hint
        p = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                             preexec_fn=child_setup())
        self.addCleanup(p.stdout.close)
        self.addCleanup(p.stdin.close)
        output = read_until_or_end(p.stdout.fileno(), PAUSE_PROMPT)
        waited = output == PAUSE_PROMPT and p.poll() is None
        if waited:
            try:
                p.stdin.write(b"x")
                p.stdin.flush()
            except BrokenPipeError:  # it had ended, just after its prompt
                waited = False
            else:
                output += read_until_or_end(p.stdout.fileno())
                waited = output == PAUSE_PROMPT + b"\n"
        if not waited and output != b"":
            self.fail("wrote %r and did not wait" % output)
        try:
            return p.wait(TIMEOUT), waited
        finally:
            kill_if_there(p.pid)

    def test_table_of_hints(self):
        sleeper = subprocess.Popen(["sleep", "60"])
        self.addCleanup(sleeper.wait)
        self.addCleanup(sleeper.kill)
        me = str(os.getpid())
        dead = str(self.dead_pid())
        direct = [CMD, "/c", "PAUSE"]
        through_sh = ["/bin/sh", "-c", '"$0" /c PAUSE; exit $?', CMD]
        itself = ["/bin/sh", "-c", 'APSOLUTNA_PAUSE_PARENT=$$ exec "$0" /c PAUSE', CMD]
        waits, ends = (0, True), (1, False)
        cases = [
            ("absent", direct, None, waits),
            ("its parent", direct, me, waits),
            ("an ancestor", through_sh, me, waits),
            ("a live process that is neither", direct, str(sleeper.pid), waits),
            ("itself", itself, None, ends),
            ("a process that has ended", direct, dead, ends),
            ("the largest process id, no such process", direct, "2147483647", ends),
            # Not a process id: as if absent, even where a lenient reading
            # would find one that has ended.
            ("empty", direct, "", waits),
            ("a word", direct, "abc", waits),
            ("a sign before it", direct, "+" + dead, waits),
            ("a space before it", direct, " " + dead, waits),
            ("a letter after it", direct, dead + "x", waits),
            ("negative", direct, "-1", waits),
            ("zero", direct, "0", waits),
            ("one past the largest", direct, "2147483648", waits),
            ("2^32 + 1", direct, "4294967297", waits),
            ("20 digits", direct, "9" * 20, waits),
            ("10,000 digits", direct, "1" * 10000, waits)]
        for name, args, hint, expected in cases:
            with self.subTest(hint=name):
                self.assertEqual(self.outcome(args, hint), expected)


@timing_group
class PauseAfterAKill(TempDirTest):
    """A SIGKILL to the program at the pause, and 0-50 ms after it started
    its interpreter, in each set-up that stands in the way of watching the
    program by its process id.  Each row counts the pauses that outlive the
    manual page's promise (still there a tenth of a second after the kill;
    only those killed at the pause count, and only natively) and those left
    after half a second (under an emulator, after EarlyKill's minute).  A process in between that closes
    descriptors leaves the pause the process ids, whose end it sees at once
    where it holds a process descriptor; elsewhere that row is printed and
    not counted.  Each row prints its counts."""

    # The program left unreaped: its parent goes on as a sleep.
    UNREAPED = 'exec 3<&0; "$0" <&3 3<&- & exec sleep 60 >/dev/null 2>&1'
    # The program's process id taken by another process once it has ended.
    REUSED = ('exec 3<&0; "$0" <&3 3<&- & p=$!; exec 3<&-; wait $p; '
              'echo $((p - 1)) >/proc/sys/kernel/ns_last_pid; sleep 60 >/dev/null 2>&1 & wait')
    # Name, COMSPEC (None, "wrapper" or "closing"), the set-up's command
    # before the program, and whether process descriptors are refused.
    ROWS = (
        ("directly", None, [], False),
        ("a wrapper", "wrapper", [], False),
        ("process descriptors refused", "wrapper", [], True),
        ("/proc hidden", "wrapper", [WITHOUT_PROC], False),
        ("both, the program left unreaped", "wrapper",
         [WITHOUT_PROC, "/bin/sh", "-c", UNREAPED], True),
        ("the program's pid reused in a pid namespace", "wrapper",
         ["unshare", "--pid", "--fork", "/bin/sh", "-c", REUSED], True),
        ("a process in between that closes descriptors", "closing", [], False))
    AT_THE_PAUSE = 5
    EARLY = 10  # killed 0-50 ms after the start
    PROMISE = 0.1

    def setUp(self):
        super().setUp()
        self.wrappers = {"wrapper": write_wrapper(self.path("wrapper")),
                         "closing": write_closing_wrapper(self.path("closing"))}
        self.native = not emulated(APSOLUTNA)
        self.allowance = 0.5 if self.native else 60

    def why_not(self, prefix, refused):
        """Why the row cannot be set up here, or None."""
        if refused:
            why = why_process_descriptors_stay()
            if why is not None:
                return why
        if WITHOUT_PROC in prefix:
            if sanitized(APSOLUTNA):
                return "a sanitized program cannot run with /proc hidden"
            if subprocess.run([WITHOUT_PROC, "true"]).returncode != 0:
                return "/proc cannot be hidden here"
        if prefix[:1] == ["unshare"]:
            return can_run(prefix[:prefix.index("/bin/sh")] + ["true"])
        return None

    def pause_processes(self, marker):
        """The run's interpreters: cmd.exe and the wrappers."""
        programs = [CMD] + list(self.wrappers.values())
        return [pid for pid in processes_with(marker.encode())
                if any(started_as(pid, p) for p in programs)]

    def start(self, row, marker, stdout):
        """The run's outer process, the program's pid and the pipe that
        holds its input open."""
        _, comspec, prefix, refused = row
        env = dict(BASE_ENV, **dict([marker.split("=", 1)]))
        if comspec:
            env.update(COMSPEC=self.wrappers[comspec], REALCMD=CMD)
        reader, writer = os.pipe()
        os.write(writer, b"2.5\n")

        def setup():
            no_core_dumps()
            if refused:
                refuse_process_descriptors()
        outer = subprocess.Popen(prefix + [APSOLUTNA], stdin=reader, stdout=stdout,
                                 stderr=subprocess.DEVNULL, env=env,
                                 preexec_fn=child_setup(setup))
        os.close(reader)
        if not prefix:
            return outer, outer.pid, writer
        found = []

        def program():
            found[:] = [pid for pid in descendants(outer.pid) if started_as(pid, APSOLUTNA)]
            return found or outer.poll() is not None
        await_true(self, "the program in its set-up", program)
        return outer, (found or [None])[0], writer

    def time_to_end(self, marker, outer, known):
        """Seconds from now until no interpreter of the run is left (those
        `known` looked at first, then any found afterwards), or None when
        some are left after the allowance; those are killed."""
        start = time.monotonic()
        waiting = list(known)
        while True:
            def ended():
                outer.poll()  # the program reaped where the test is its parent
                return all(gone(pid) for pid in waiting)
            if seconds_until(ended, interval=0.0005,
                             timeout=self.allowance - (time.monotonic() - start)) is None:
                break
            took = time.monotonic() - start
            waiting = [pid for pid in self.pause_processes(marker) if not gone(pid)]
            if not waiting:
                return took
        for pid in self.pause_processes(marker):
            kill_if_there(pid)
        return None

    def end(self, marker, outer, *fds):
        """Ends what is left of the run, set-up and all."""
        for pid in processes_with(marker.encode()):
            kill_if_there(pid)
        kill_if_there(outer.pid)
        outer.wait(TIMEOUT)
        for fd in fds:
            os.close(fd)

    def at_the_pause(self, row, run):
        """How long the pause took to end after a SIGKILL to the program
        at the pause (None: left)."""
        marker = "APSOLUTNA_TEST_RUN=%d-%s-pause-%d" % (os.getpid(), row[0], run)
        out_reader, out_writer = os.pipe()
        outer, program, keys = self.start(row, marker, out_writer)
        os.close(out_writer)
        if not read_until_or_end(out_reader, PAUSE_PROMPT).endswith(PAUSE_PROMPT):
            self.end(marker, outer, keys, out_reader)
            self.fail("no pause in %s" % row[0])
        interpreters = descendants(program)
        os.kill(program, signal.SIGKILL)
        took = self.time_to_end(marker, outer, interpreters)
        self.end(marker, outer, keys, out_reader)
        return took

    def early(self, row, run, delay):
        """The same after a SIGKILL `delay` seconds after the program
        started its interpreter."""
        marker = "APSOLUTNA_TEST_RUN=%d-%s-early-%d" % (os.getpid(), row[0], run)
        outer, program, keys = self.start(row, marker, subprocess.DEVNULL)
        if program is None:  # ended already, with no pause
            self.end(marker, outer, keys)
            return 0.0
        until_spawned(program)
        time.sleep(delay)
        kill_if_there(program)
        took = self.time_to_end(marker, outer, [])
        self.end(marker, outer, keys)
        return took

    def test_table_of_set_ups(self):
        if not os.path.exists("/proc/self/task/%d/children" % os.getpid()):
            self.skipTest("the system does not list a process's children")
        for row in self.ROWS:
            name, comspec, prefix, refused = row
            with self.subTest(setup=name):
                why = self.why_not(prefix, refused)
                if why is not None:
                    print("\nSIGKILL through %s: skipped, %s" % (name, why), flush=True)
                    self.skipTest(why)
                at_pause = [self.at_the_pause(row, run) for run in range(self.AT_THE_PAUSE)]
                early = [self.early(row, run, delay) for run, delay
                         in enumerate(EarlyKill.delays(self.EARLY, 0, 50))]
                late = [sum(t is None or t > self.PROMISE for t in took)
                        for took in (at_pause, early)]
                left = (at_pause + early).count(None)
                print("\nSIGKILL through %s: at the pause %d runs, 0-50 ms after the start %d; "
                      "outlived a tenth of a second: %d and %d; left: %d"
                      % (name, len(at_pause), len(early), late[0], late[1], left), flush=True)
                if comspec == "closing" and not pause_uses_process_descriptors():
                    continue
                self.assertEqual(left, 0, "pauses left")
                # Killed early, an interpreter may still be starting, which
                # on a loaded machine can take longer than the promise; the
                # allowance is its bound.
                # The count above is the promise's figure; the bound leaves a
                # loaded machine more, as every check of the promise does.
                if self.native:
                    slow = [t for t in at_pause if t >= ENDS_WITH_THE_PROGRAM]
                    self.assertEqual(slow, [], PROMISED)


class PauseEndHint(TempDirTest):
    """cmd.exe run by hand with APSOLUTNA_PAUSE_END naming a pipe in each
    way but the right one: the descriptor's number with another file
    there, a closed number, a pipe of another identity, its write end, a
    standard descriptor, and garbage.  None is taken: the pause waits for
    its key, even where what the number holds is at its end.  Named
    rightly, the pipe's end ends the pause with status 1, without reading."""

    def outcome(self, hint, fds=(), then=None, keys=None):
        """(status, whether it waited for a key) for cmd.exe with the hint
        `hint` and the descriptors `fds` passed at their numbers; `then`,
        when given, runs once the prompt is there, in place of the key.
        The input is a pipe, or `keys` (its read end, its write end)."""
        stdin = subprocess.PIPE if keys is None else keys[0]
        p = subprocess.Popen([CMD, "/c", "PAUSE"], stdin=stdin,
                             stdout=subprocess.PIPE, env=dict(BASE_ENV, **{END_HINT: hint}),
                             pass_fds=fds, preexec_fn=child_setup())
        self.addCleanup(kill_if_there, p.pid)
        self.addCleanup(p.stdout.close)
        if keys is None:
            self.addCleanup(p.stdin.close)
        output = read_until_or_end(p.stdout.fileno(), PAUSE_PROMPT)
        waited = output == PAUSE_PROMPT and p.poll() is None
        if waited and then is not None:
            then()
            return p.wait(TIMEOUT), read_until_or_end(p.stdout.fileno()) == b""
        if waited:
            os.write(p.stdin.fileno() if keys is None else keys[1], b"x")
            waited = output + read_until_or_end(p.stdout.fileno()) == PAUSE_PROMPT + b"\n"
        if not waited and output != b"":
            self.fail("wrote %r and did not wait" % output)
        return p.wait(TIMEOUT), waited

    def pipe(self, ended):
        """A pipe's (read end, write end), the write end closed (-1) when
        `ended`."""
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        if ended:
            os.close(writer)
            return reader, -1
        self.addCleanup(os.close, writer)
        return reader, writer

    @staticmethod
    def name(fd, of=None):
        """The hint for descriptor number `fd` with the identity of `of`
        (`fd` itself when None)."""
        info = os.fstat(fd if of is None else of)
        return "%d:%d:%d" % (fd, info.st_dev, info.st_ino)

    def test_table_of_hints(self):
        waits, ends = (0, True), (1, False)
        reader, _ = self.pipe(ended=True)  # at its end: taken, it ends the pause
        other, _ = self.pipe(ended=True)
        null = os.open(os.devnull, os.O_RDONLY)  # always readable
        self.addCleanup(os.close, null)
        lone_reader, lone_writer = os.pipe()  # its write end, readerless
        os.close(lone_reader)
        self.addCleanup(os.close, lone_writer)
        closed = 200
        right = self.name(reader)
        fd, device, inode = right.split(":")
        cases = [
            ("the right one", right, (reader,), ends),
            ("another file at that number", self.name(null, of=reader), (null,), waits),
            ("a closed number", self.name(closed, of=reader), (), waits),
            ("a pipe of another identity", self.name(reader, of=other), (reader,), waits),
            ("another pipe's device", "%s:%d:%s" % (fd, int(device) + 1, inode), (reader,),
             waits),
            ("the pipe's write end", self.name(lone_writer), (lone_writer,), waits),
            ("empty", "", (reader,), waits),
            ("the number alone", fd, (reader,), waits),
            ("no inode", "%s:%s" % (fd, device), (reader,), waits),
            ("a fourth part", right + ":0", (reader,), waits),
            ("a colon after it", right + ":", (reader,), waits),
            ("a letter after it", right + "x", (reader,), waits),
            ("a space before it", " " + right, (reader,), waits),
            ("a sign before it", "+" + right, (reader,), waits),
            ("a sign before the inode", "%s:%s:+%s" % (fd, device, inode), (reader,), waits),
            ("the inode plus 2^64", "%s:%s:%d" % (fd, device, int(inode) + 2**64), (reader,),
             waits),
            ("the number plus 2^32", "%d:%s:%s" % (int(fd) + 2**32, device, inode), (reader,),
             waits)]
        for name, hint, fds, expected in cases:
            with self.subTest(hint=name):
                self.assertEqual(self.outcome(hint, fds), expected)
        with self.subTest(hint="standard input, a pipe of that identity"):
            keys = os.pipe()
            self.addCleanup(os.close, keys[0])
            self.addCleanup(os.close, keys[1])
            self.assertEqual(self.outcome(self.name(0, of=keys[0]), keys=keys), waits)

    def test_the_pipes_end_ends_the_pause(self):
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        self.assertEqual(self.outcome(self.name(reader), (reader,), then=lambda: os.close(writer)),
                         (1, True))


class PauseSignalRows(TempDirTest):
    """Each signal of the pause's tables sent to the program alone at the
    pause does what its row says, seen from both sides: the interpreter is
    a stub (write_signal_logger) that logs each signal it gets, and "end"
    when the program's pipe tells its end.  One that ends a process by
    default, from elsewhere: handed on, and the program ends by it once the
    interpreter has.  The keyboard's, and the write signals that the
    program ignores from the start: nothing, on either side.  A fault of
    the program's own: it ends by it, and the interpreter is told by the
    pipe alone.  SIGTSTP: both stop; SIGTTIN: the program alone; SIGCONT:
    both go on.  Where nothing is to happen, SIGCONT, sent next, marks the
    time by which a signal handed on would have arrived first."""

    HANDED_ON = [signal.SIGHUP, signal.SIGTERM, signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2,
                 signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGIO, signal.SIGPWR]
    NOTHING = [signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGXFSZ]
    FAULTS = [signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGTRAP,
              signal.SIGSYS, signal.SIGABRT, signal.SIGSTKFLT]

    def setUp(self):
        super().setUp()
        self.stub = write_signal_logger(self.path("logger"))

    def log(self):
        try:
            with open(self.stub + ".log") as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def at_the_pause(self):
        """The program at its pause, the stub's prompt read."""
        if os.path.exists(self.stub + ".log"):
            os.remove(self.stub + ".log")
        keys, writer = os.pipe()
        os.write(writer, b"2.5\n")
        self.addCleanup(os.close, writer)
        def job():
            # A process group of its own, as a shell starts a job: the
            # system stops no process of an orphaned one by SIGTSTP.
            no_core_dumps()
            os.setpgid(0, 0)
        p = subprocess.Popen([APSOLUTNA], stdin=keys, stdout=subprocess.PIPE,
                             env=dict(BASE_ENV, COMSPEC=self.stub), preexec_fn=child_setup(job))
        os.close(keys)
        self.addCleanup(p.stdout.close)
        self.addCleanup(kill_if_there, p.pid)
        if not read_until_or_end(p.stdout.fileno(), PAUSE_PROMPT).endswith(PAUSE_PROMPT):
            self.fail("no pause")
        interpreter = children_of(p.pid)[0]
        self.addCleanup(kill_if_there, interpreter)
        return p, interpreter, writer

    def logged(self, *entries):
        await_true(self, "the interpreter's log to read %s" % (entries,),
                   lambda: self.log() == [str(e) for e in entries])

    def key_ends_it(self, p, writer):
        os.write(writer, b"x")
        self.assertEqual(p.wait(TIMEOUT), 0)

    def test_each_row(self):
        handed_on = list(self.HANDED_ON)
        faults = list(self.FAULTS)
        if emulated(APSOLUTNA):
            # Nor is SIGSTKFLT a signal of every processor (mips has none).
            print("\nthe real-time signals and SIGSTKFLT are left out: qemu-user maps them "
                  "to others")
            faults.remove(signal.SIGSTKFLT)
        else:
            # The first few are the C library's own (glibc keeps two, musl
            # three).
            handed_on += range(max(signal.SIGRTMIN, 35), signal.SIGRTMAX + 1)
        for number in handed_on:
            with self.subTest(signal=number, row="handed on, then the program's end"):
                p, _, _ = self.at_the_pause()
                os.kill(p.pid, number)
                self.assertEqual(p.wait(TIMEOUT), -number)
                self.assertEqual(self.log(), [str(number)])
        for number in self.NOTHING:
            with self.subTest(signal=signal.Signals(number).name, row="nothing"):
                p, interpreter, writer = self.at_the_pause()
                os.kill(p.pid, number)
                os.kill(p.pid, signal.SIGCONT)
                self.logged(signal.SIGCONT)
                self.key_ends_it(p, writer)
        for number in faults:
            with self.subTest(signal=signal.Signals(number).name, row="a fault of its own"):
                if sanitized(APSOLUTNA):
                    self.skipTest("the sanitizers' runtime catches faults")
                p, _, _ = self.at_the_pause()
                os.kill(p.pid, number)
                self.assertEqual(p.wait(TIMEOUT), -number)
                self.logged("end")
        with self.subTest(row="SIGTSTP, then SIGCONT: both stop, then both go on"):
            p, interpreter, writer = self.at_the_pause()
            os.kill(p.pid, signal.SIGTSTP)
            await_true(self, "both to stop",
                       lambda: [process_state(p.pid), process_state(interpreter)] == ["T"] * 2)
            self.logged(signal.SIGTSTP)
            os.kill(p.pid, signal.SIGCONT)
            self.logged(signal.SIGTSTP, signal.SIGCONT)
            self.assertNotEqual(process_state(p.pid), "T")
            self.key_ends_it(p, writer)
        with self.subTest(row="SIGTTIN, then SIGCONT: the program alone stops"):
            p, interpreter, writer = self.at_the_pause()
            os.kill(p.pid, signal.SIGTTIN)
            await_true(self, "the program to stop", lambda: process_state(p.pid) == "T")
            self.assertNotEqual(process_state(interpreter), "T")
            os.kill(p.pid, signal.SIGCONT)
            self.logged(signal.SIGCONT)
            self.key_ends_it(p, writer)


@timing_group
class RealShells(TempDirTest):
    """The program as a job of bash, dash, zsh and mksh at a terminal: the
    everyday ways out of the pause and the job-control ones.  Afterwards no
    process of the run is left, and the shell's settings (stty -g) and its
    next command are as before."""

    SHELLS = ("bash", "dash", "zsh", "mksh")

    def run_processes(self, shell):
        return [pid for pid in processes_with(self.marker.encode()) if pid != shell.pid]

    def program_and_interpreter(self, shell):
        found = {}

        def both():
            # The shell started the program, and the program the
            # interpreter (told by parent, as under an emulator both run
            # the emulator's file).
            for pid in self.run_processes(shell):
                parent = parent_of(pid)
                if parent is not None:
                    found["program" if parent == shell.pid else "interpreter"] = pid
            return len(found) == 2 and children_of(found["program"]) == [found["interpreter"]]
        await_true(self, "the program and its interpreter", both)
        return found["program"], found["interpreter"]

    def states(self, *pids):
        return [process_state(pid) for pid in pids]

    def key(self, shell, program, interpreter, keys):
        shell.type(keys)

    def stop_fg_key(self, shell, program, interpreter):
        os.killpg(program, signal.SIGTSTP)
        await_true(self, "the job to stop", lambda: self.states(program, interpreter) == ["T"] * 2)
        shell.type(b"fg\r")
        await_true(self, "the pause to wait again",
                   lambda: process_state(interpreter) == "S" and raw(shell.slave))
        shell.type(b"x")

    def stop_bg_kill(self, sig):
        def case(shell, program, interpreter):
            os.killpg(program, signal.SIGTSTP)
            await_true(self, "the job to stop",
                       lambda: self.states(program, interpreter) == ["T"] * 2)
            shell.type(b"bg\r")
            await_true(self, "the job to run in the background",
                       lambda: "T" not in self.states(program, interpreter))
            shell.type(b"kill -%s %%1\r" % sig.encode())
        return case

    def kill(self, who, sig):
        def case(shell, program, interpreter):
            os.kill(program if who == "program" else interpreter, sig)
        return case

    def test_the_pause_as_a_job(self):
        cases = [("a key", lambda *a: self.key(*a, b"x")),
                 ("Ctrl+C", lambda *a: self.key(*a, b"\x03")),
                 ("Ctrl+Z", lambda *a: self.key(*a, b"\x1a")),
                 ("stopped, fg, a key", self.stop_fg_key),
                 ("stopped, bg, kill %1", self.stop_bg_kill("TERM")),
                 ("stopped, bg, kill -HUP %1", self.stop_bg_kill("HUP")),
                 ("SIGKILL to the interpreter", self.kill("interpreter", signal.SIGKILL)),
                 ("SIGKILL to the program", self.kill("program", signal.SIGKILL))]
        for name in self.SHELLS:
            for case, act in cases:
                with self.subTest(shell=name, case=case):
                    self.marker = "APSOLUTNA_TEST_RUN=%d-%s-%s" % (os.getpid(), name, case)
                    shell = InteractiveShell(self, name, self.marker, self.dir)
                    before = shell.command(b"stty -g")
                    shell.to_the_pause()
                    act(shell, *self.program_and_interpreter(shell))
                    await_true(self, "no process of the run left",
                               lambda: not self.run_processes(shell))
                    # Killed at once, the program leaves the terminal to the
                    # shell and the interpreter, which both see its end at
                    # the same moment: under load dash and zsh have it back
                    # at times before the interpreter could put the settings
                    # back, and keep what they find.  (The stand-in shell's
                    # tests check that nothing writes over the shell's.)
                    if case != "SIGKILL to the program" or name not in ("dash", "zsh"):
                        self.assertEqual(shell.command(b"stty -g"), before)
                    self.assertEqual(shell.command(b"echo next"), b"next")


@timing_group
class KillAtATerminal(TempDirTest):
    """A SIGKILL to the program at the pause, as a job of each shell at a
    terminal, many times: no process of the run is left and the next line
    reaches the shell every time.  The shell takes the terminal back as
    soon as it learns of the program's end, and at times before cmd.exe
    could put the settings back; the runs that left the shell's settings
    (stty -g) changed are counted and printed, as the manual page gives
    them."""

    RUNS = 50  # for each shell; under an emulator, 5
    run_processes = RealShells.run_processes
    program_and_interpreter = RealShells.program_and_interpreter

    def test_settings_after_a_kill(self):
        runs = self.RUNS if not emulated(APSOLUTNA) else 5
        for name in RealShells.SHELLS:
            with self.subTest(shell=name):
                changed = 0
                for run in range(runs):
                    self.marker = "APSOLUTNA_TEST_RUN=%d-%s-%d" % (os.getpid(), name, run)
                    with CleanupsOfOneRun(self) as one_run:
                        shell = InteractiveShell(one_run, name, self.marker, self.dir)
                        before = shell.command(b"stty -g")
                        shell.to_the_pause()
                        program, _ = self.program_and_interpreter(shell)
                        os.kill(program, signal.SIGKILL)
                        await_true(self, "no process of the run left",
                                   lambda: not self.run_processes(shell))
                        changed += shell.command(b"stty -g") != before
                        self.assertEqual(shell.command(b"echo next"), b"next")
                print("\nSIGKILL to the program at the pause, a job of %s: %d runs, "
                      "%d with the shell's settings changed" % (name, runs, changed), flush=True)


def groups():
    """The test classes that hold tests, in the order of this file."""
    loader = unittest.TestLoader()
    return [name for name, value in globals().items()
            if isinstance(value, type) and issubclass(value, unittest.TestCase)
            and loader.getTestCaseNames(value)]


class Outcomes(unittest.TextTestResult):
    """The result of a run that also counts the cases that ran and passed:
    each subtest, and each test that has none."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0
        self.with_subtests = set()

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        self.with_subtests.add(test.id())
        self.passed += err is None

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        if hasattr(test, "test_case"):  # a subtest
            self.with_subtests.add(test.test_case.id())

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += test.id() not in self.with_subtests


def run_groups():
    """Runs the groups that the command line names and exits: 1 when a case
    failed, 77 (skipped) when every case skipped, else 0.  Each case that
    skipped is noted, with its reason, for the list at the end of the
    ctest run (not_run.py)."""
    class Runner(unittest.TextTestRunner):
        resultclass = Outcomes
    program = unittest.main(verbosity=2, exit=False, testRunner=Runner)
    result = program.result
    for test, reason in result.skipped:
        # The case's name without its module and class: "test_x (setup='...')".
        not_run.note(reason, test.id().split(".", 2)[-1])
    if not result.wasSuccessful():
        raise SystemExit(1)
    raise SystemExit(SKIPPED if result.skipped and not result.passed else 0)


if __name__ == "__main__":
    # The build registers one test per group from this list.
    if sys.argv[1:] == ["--list"]:
        print("\n".join(groups()))
        raise SystemExit(0)
    if not (os.access(APSOLUTNA, os.X_OK) and os.access(CMD, os.X_OK)):
        raise SystemExit("set APSOLUTNA and APSOLUTNA_CMD to the built programs")
    for name in sys.argv[1:]:
        variable = getattr(globals().get(name), "skip_variable", None)
        if variable and os.environ.get(variable):
            print(f"skipped ({variable}): {os.environ[variable]}")
            not_run.note(f"{os.environ[variable]} ({variable})")
            raise SystemExit(SKIPPED)
    if "PauseWithoutProc" in sys.argv[1:]:
        refused = subprocess.run([WITHOUT_PROC, "true"], stderr=subprocess.PIPE)
        if refused.returncode == SKIPPED:
            print(refused.stderr.decode(errors="replace"), end="")
            not_run.note(refused.stderr.decode(errors="replace"))
            raise SystemExit(SKIPPED)
    run_groups()
