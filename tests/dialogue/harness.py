"""The harness of the dialogue tests: the programs under test (their
texts are in texts.py), the one wait, process start and state, stub interpreters,
and the drivers of a pseudo-terminal, a stand-in shell and the real shells.

The programs come from the environment: APSOLUTNA (the dialogue program, next
to which the build puts cmd.exe) and APSOLUTNA_CMD (cmd.exe).
"""

import contextlib
import ctypes
import errno
import fcntl
import os
import pwd
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from texts import AUTHOR, NEGATIVE, NOT_NEGATIVE, PAUSE_PROMPT, PROMPT, dialogue  # noqa: F401


# The programs under test.

APSOLUTNA = os.environ.get("APSOLUTNA", "")
CMD = os.environ.get("APSOLUTNA_CMD", "")
TIMEOUT = 10  # seconds; no run may hang the suite

# The manual page's promise: the pause ends with the program it is for, at
# once where the system tells that program's end (Linux), else within a
# tenth of a second.  The bounds that check it leave a loaded machine more.
ENDS_WITH_THE_PROGRAM = 1.0  # seconds
PROMISED = "the pause outlived the program by more than the manual page allows"

ONE_START = b"</c><PAUSE>\n"  # what a stub logs when started once with /c PAUSE

# A plain environment: no COMSPEC, and a PATH with no cmd.exe on it.
BASE_ENV = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}


def on_screen(answer, message, number):
    """The terminal's output up to the pause, the typed line echoed."""
    return (PROMPT + answer + b"\r\n" + message + number + b"\r\n"
            + AUTHOR.replace(b"\n", b"\r\n") + PAUSE_PROMPT)


# Waiting: every wait polls through seconds_until, up to TIMEOUT.

def seconds_until(condition, interval=0.005, timeout=TIMEOUT):
    """How long it took until `condition()` held, asked every `interval`
    seconds (at once again when 0), or None when it did not within
    `timeout` seconds."""
    start = time.monotonic()
    while not condition():
        if time.monotonic() - start > timeout:
            return None
        if interval:
            time.sleep(interval)
    return time.monotonic() - start


def await_true(test, what, check):
    """Waits up to TIMEOUT for `check()` to hold; fails naming `what`."""
    if seconds_until(check) is None:
        test.fail("waited in vain for " + what)


# Starting processes.

def default_signals():
    """In a child about to start a program: the default handling of every
    signal and an empty signal mask, whatever the caller of the tests
    ignores or blocks (a script's background job ignores SIGINT and
    SIGQUIT).  A case sets what it needs on top."""
    for s in signal.valid_signals():
        if s in (signal.SIGKILL, signal.SIGSTOP):
            continue
        try:
            signal.signal(s, signal.SIG_DFL)
        except (OSError, ValueError):  # one the C library keeps for itself
            pass
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


def child_setup(then=None):
    """A preexec_fn: default_signals(), then `then` when given."""
    def setup():
        default_signals()
        if then is not None:
            then()
    return setup


def run(args, stdin_bytes=b"", env=None, **kwargs):
    """Runs a program with `stdin_bytes` on a pipe (unless stdin is given)
    and returns the finished process."""
    if "stdin" not in kwargs:
        kwargs["input"] = stdin_bytes
    kwargs["preexec_fn"] = child_setup(kwargs.get("preexec_fn"))
    kwargs.setdefault("stdout", subprocess.PIPE)
    return subprocess.run(args, env=dict(BASE_ENV, **(env or {})),
                          stderr=subprocess.PIPE, timeout=TIMEOUT, **kwargs)


def no_core_dumps():
    """A preexec_fn step: no core file from a crash."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


# Stub interpreters.

def write_stub(path, action=""):
    """An interpreter stand-in: a shell script that logs its arguments to
    <path>.log, one line per start, then runs `action`."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write('#!/bin/sh\n'
                '{ for a in "$@"; do printf "<%s>" "$a"; done; echo; } >> "$0.log"\n'
                + action + "\n")
    os.chmod(path, 0o755)
    return path


def log_of(stub):
    """What `stub` has logged: a line per start, empty when never started."""
    try:
        with open(stub + ".log", "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


# Process state, from /proc and the program file.

def processes():
    """The ids of the processes that /proc lists."""
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]


def stat_of(pid):
    """The fields of /proc/<pid>/stat after the command's name, or None when
    there is no such process."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()
    except OSError:  # gone before or while read, or not ours to read
        return None


def process_state(pid):
    """The state letter of process `pid` (S sleeping, T stopped, ...), or
    None when there is no such process."""
    stat = stat_of(pid)
    return None if stat is None else stat[0]


def parent_of(pid):
    """The parent of process `pid`, or None when there is no such process."""
    stat = stat_of(pid)
    return None if stat is None else int(stat[1])


def gone(pid):
    """Whether process `pid` has ended (or is a zombie)."""
    return process_state(pid) in (None, "Z")


def kill_if_there(pid):
    """SIGKILL to process `pid`, unless it has already gone."""
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def children_of(pid):
    """The processes whose parent is `pid`."""
    return [child for child in processes() if parent_of(child) == pid]


def interpreter_of(test, program):
    """The first child of `program`, once it has one; fails after TIMEOUT."""
    found = []
    if seconds_until(lambda: found.extend(children_of(program)) or found) is None:
        test.fail("no interpreter was started")
    return found[0]


def processes_with(marker):
    """The processes whose environment holds `marker` (NAME=VALUE)."""
    found = []
    for pid in processes():
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                if marker in f.read().split(b"\0"):
                    found.append(pid)
        except OSError:  # gone meanwhile, or not ours to read
            pass
    return found


def ids_of(status_text):
    """The user and group ids (real, effective, saved, file system) from
    /proc/<pid>/status."""
    ids = {}
    for line in status_text.splitlines():
        key, _, value = line.partition(":")
        if key in ("Uid", "Gid"):
            ids[key] = [int(n) for n in value.split()]
    return ids


def signal_sets(status_text):
    """The ignored and blocked signal numbers from /proc/<pid>/status."""
    sets = {}
    for line in status_text.splitlines():
        key, _, value = line.partition(":")
        if key in ("SigIgn", "SigBlk"):
            mask = int(value.strip(), 16)
            sets[key] = {n for n in range(1, 65) if mask >> (n - 1) & 1}
    return sets


def elf_machine(path):
    """The machine field of an ELF file's header."""
    with open(path, "rb") as f:
        header = f.read(20)
    return struct.unpack("<H" if header[5] == 1 else ">H", header[18:20])[0]


def emulated(program):
    """Whether `program` is for another processor than this Python, so that
    it runs under an emulator (qemu-user); 32-bit x86 runs on x86-64."""
    mine = elf_machine(os.path.realpath(sys.executable))
    theirs = elf_machine(program)
    return theirs != mine and not (mine == 62 and theirs == 3)


BINFMT_MISC = "/proc/sys/fs/binfmt_misc"
BINFMT_FLAGS = {"O": "O (open-binary), with which a program can be started from an open file",
                "C": "C (credentials), with which a setuid program has its rights"}


def binfmt_entries(program):
    """The enabled binfmt_misc entries whose magic matches the start of
    `program`'s file, each as (name, flags): those by which the kernel
    hands a foreign program to its emulator."""
    with open(program, "rb") as f:
        head = f.read(256)
    try:
        names = sorted(os.listdir(BINFMT_MISC))
    except OSError:  # not mounted, or not ours to read
        return []
    found = []
    for name in names:
        try:
            with open(os.path.join(BINFMT_MISC, name)) as f:
                lines = f.read().splitlines()
        except OSError:  # register, or removed meanwhile
            continue
        fields = dict(line.partition(" ")[::2] for line in lines)
        if "enabled" not in lines or "magic" not in fields:
            continue
        offset = int(fields.get("offset", "0"))
        magic = bytes.fromhex(fields["magic"])
        mask = bytes.fromhex(fields.get("mask", "ff" * len(magic)))
        start = head[offset:offset + len(magic)]
        if len(start) == len(magic) and all(
                b & m == c & m for b, c, m in zip(start, magic, mask)):
            found.append((name, fields.get("flags:", "")))
    return found


def binfmt_lacks(program, flag):
    """Why a case that needs binfmt_misc's flag `flag` (O or C, see
    BINFMT_FLAGS) cannot run `program` here, or None where it can: where
    `program` runs natively, or every entry that may start it has the flag.
    (The kernel takes the first of them that matches, and the order of
    their registration does not show.)"""
    if not emulated(program):
        return None
    lacking = [name for name, flags in binfmt_entries(program) if flag not in flags]
    if not lacking:
        return None
    return ("the program runs under an emulator registered in binfmt_misc (%s) without "
            "the flag %s" % (", ".join(lacking), BINFMT_FLAGS[flag]))


def sanitized(program):
    """Whether `program` carries the address sanitizer's runtime, which
    reads its options and the program's threads from /proc and so cannot
    run where /proc is hidden."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


class TempDirTest(unittest.TestCase):
    """A test case with a new folder of its own, removed afterwards."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="apsolutna-test-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def path(self, *parts):
        """A path in the test's folder."""
        return os.path.join(self.dir, *parts)


# A pseudo-terminal and the program on one.

def pending_input(fd):
    """Bytes typed at the terminal `fd` that nobody has read."""
    buf = fcntl.ioctl(fd, termios.FIONREAD, struct.pack("i", 0))
    return struct.unpack("i", buf)[0]


def raw(terminal):
    """Whether the terminal is out of line mode, as for the pause."""
    return termios.tcgetattr(terminal)[3] & (termios.ICANON | termios.ECHO) == 0


def read_until(test, fd, wanted):
    """What `fd` gives up to and with `wanted`, a byte at a time so that
    nothing after it is taken; fails after TIMEOUT."""
    data = bytearray()

    def arrived():
        while not data.endswith(wanted) and select.select([fd], [], [], 0)[0]:
            byte = os.read(fd, 1)
            if not byte:  # at its end: nothing more will come
                break
            data.extend(byte)
        return data.endswith(wanted)
    if seconds_until(arrived) is None:
        test.fail("waited for %r, got %r" % (wanted, bytes(data)))
    return bytes(data)


class PseudoTerminal:
    """A pseudo-terminal: the test types at it and reads its screen."""

    def __init__(self, test):
        self.test = test
        self.master, self.slave = os.openpty()
        test.addCleanup(os.close, self.master)
        test.addCleanup(os.close, self.slave)
        self.settings = termios.tcgetattr(self.slave)

    def read_until(self, wanted):
        """Screen output up to and with `wanted`; fails after TIMEOUT."""
        return read_until(self.test, self.master, wanted)

    def rest(self):
        """Whatever the screen got that has not been read yet."""
        data = b""
        while select.select([self.master], [], [], 0.05)[0]:
            try:
                data += os.read(self.master, 4096)
            except OSError as e:  # no writer left
                if e.errno != errno.EIO:
                    raise
                break
        return data

    def type(self, keys):
        """Types `keys` at the terminal."""
        os.write(self.master, keys)


class Terminal(PseudoTerminal):
    """apsolutna on a pseudo-terminal of its own, as at a console."""

    def __init__(self, test):
        super().__init__(test)

        def own_terminal():
            default_signals()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            no_core_dumps()
        self.proc = subprocess.Popen(
            [APSOLUTNA], stdin=self.slave, stdout=self.slave,
            stderr=self.slave, env=BASE_ENV, start_new_session=True,
            preexec_fn=own_terminal)
        test.addCleanup(self.end)

    def end(self):
        """Kills the program's session if it is still running."""
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(TIMEOUT)

    def waiting(self):
        """Whether the program is still running, with no new output, once
        its interpreter waits for a key."""
        await_reading(self.test, self.interpreter(), "the pause")
        return self.proc.poll() is None and self.rest() == b""

    def interpreter(self):
        """The program's interpreter, once it runs."""
        return interpreter_of(self.test, self.proc.pid)


# The stand-in shell, which runs the program as a job.

JOB_SIGNALS = (signal.SIGTTOU, signal.SIGTTIN, signal.SIGTSTP, signal.SIGINT, signal.SIGQUIT)


def line_editor(settings):
    """The settings a stand-in shell with a line editor reads its lines
    with: the terminal's own, told apart by a second line end (Ctrl+A)."""
    edited = [list(v) if isinstance(v, list) else v for v in settings]
    edited[6][termios.VEOL] = b"\x01"
    return edited


def shell_line(terminal):
    """The next line typed at `terminal`, as the shell reads it.  Read
    without blocking, through a file description of its own: the
    interpreter, if still there, may take the bytes first."""
    fd = os.open(os.ttyname(terminal), os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    line = bytearray()

    def ended():
        try:
            line.extend(os.read(fd, 256))
        except BlockingIOError:  # nothing yet, or taken by the interpreter
            pass
        return line.endswith(b"\n")
    seconds_until(ended)
    os.close(fd)
    return bytes(line)


def stand_in_shell(terminal, stdout, commands, reports, env, editor, keeps=False):
    """The stand-in shell, in a forked process: leads the session of
    `terminal` as an interactive shell does, runs apsolutna (its output to
    `stdout`, or the terminal when None, its environment `env`) as a job in
    front, waits for it and takes the terminal back.  As shells do, it puts
    its own settings back when the job was killed by a signal or stopped,
    and keeps those it finds when the job exited (with `keeps`, as some
    shells do, also when it stopped); with `editor` it reads each line with
    line_editor's settings instead.  Reports on `reports`, a
    line each: "pid N" once the job runs, "status S" (as from waitpid) when
    it ends or stops, then "line HEX" with the line the shell reads next.  A
    stopped job is continued, in front again, on the command "fg", or in the
    background, while the shell waits on, on "bg"; on "wt" the shell waits
    on, the job still stopped."""
    os.setsid()
    fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)
    for s in JOB_SIGNALS:
        signal.signal(s, signal.SIG_IGN)
    own = termios.tcgetattr(terminal)
    pid = os.fork()
    if pid == 0:
        try:
            os.setpgid(0, 0)
            os.tcsetpgrp(terminal, os.getpid())
            # The job starts with the default handling, SIGPIPE too (which
            # Python ignores).
            default_signals()
            os.dup2(terminal, 0)
            os.dup2(terminal if stdout is None else stdout, 1)
            os.dup2(terminal, 2)
            no_core_dumps()
            os.execve(APSOLUTNA, [APSOLUTNA], env)
        finally:
            os._exit(127)
    try:
        os.setpgid(pid, pid)  # both, as shells do: whichever comes first
    except OSError:
        pass
    os.tcsetpgrp(terminal, pid)
    os.write(reports, b"pid %d\n" % pid)
    while True:
        _, status = os.waitpid(pid, os.WUNTRACED)
        if os.tcgetpgrp(terminal) != os.getpgrp():
            os.tcsetpgrp(terminal, os.getpgrp())
        if os.WIFSIGNALED(status) or (os.WIFSTOPPED(status) and not keeps):
            termios.tcsetattr(terminal, termios.TCSADRAIN, own)
        if editor:
            termios.tcsetattr(terminal, termios.TCSADRAIN, line_editor(own))
        os.write(reports, b"status %d\n" % status)
        os.write(reports, b"line %s\n" % shell_line(terminal).hex().encode())
        if not os.WIFSTOPPED(status):
            return
        command = os.read(commands, 3)
        if command == b"fg\n":
            os.tcsetpgrp(terminal, pid)
        elif command == b"wt\n":
            continue
        elif command != b"bg\n":
            return
        os.killpg(pid, signal.SIGCONT)


def how_it_ended(status):
    """A waitpid status in words."""
    if os.WIFSTOPPED(status):
        return "stopped"
    if os.WIFSIGNALED(status):
        return "killed by " + signal.Signals(os.WTERMSIG(status)).name
    return "exit %d" % os.WEXITSTATUS(status)


class StandInShell(PseudoTerminal):
    """apsolutna as an interactive shell runs it: a stand-in shell leads the
    session of a pseudo-terminal, runs the program as a job in front of its
    own and takes the terminal back when it ends.  The test types at the
    terminal and watches its screen, as the user would.  (Run as the
    session leader itself, the program's end would hang up its whole
    process group, interpreter and all.)"""

    def __init__(self, test, stdout=None, blocking=True, env=None, editor=False, keeps=False):
        super().__init__(test)
        os.set_blocking(self.slave, blocking)  # the job's input shares it
        commands, self.commands = os.pipe()
        self.reports, reports = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            code = 70
            try:
                # Only its own files: a pipe's reader left open here would
                # keep the pipe from breaking.
                keep = {0, 1, 2, self.slave, stdout, commands, reports}
                for fd in map(int, os.listdir("/proc/self/fd")):
                    if fd not in keep:
                        try:
                            os.close(fd)
                        except OSError:
                            pass
                stand_in_shell(self.slave, stdout, commands, reports,
                               dict(BASE_ENV, **(env or {})), editor, keeps)
                code = 0
            except BaseException:
                import traceback
                traceback.print_exc()
            finally:
                os._exit(code)
        for fd in (commands, reports):
            os.close(fd)
        test.addCleanup(os.close, self.commands)
        test.addCleanup(os.close, self.reports)
        test.addCleanup(self.end)
        self.program = int(self.report("pid"))
        self.interpreters = []

    def report(self, kind):
        """The next report of the shell, which must be of `kind`."""
        line = read_until(self.test, self.reports, b"\n").decode()
        self.test.assertEqual(line.split()[0], kind, line)
        return line.split()[1] if len(line.split()) > 1 else ""

    def status(self):
        """How the job ended or stopped, in words."""
        return how_it_ended(int(self.report("status")))

    def line(self):
        """Types a line and returns what the shell read."""
        self.type(b"echo one\r")
        return bytes.fromhex(self.report("line"))

    def interpreter(self):
        """The program's interpreter, once it runs."""
        self.interpreters.append(interpreter_of(self.test, self.program))
        return self.interpreters[-1]

    def end(self):
        """Kills what of the run is left and waits for the shell."""
        for pid in [self.program] + self.interpreters + [self.pid]:
            if not gone(pid):
                kill_if_there(pid)
        os.waitpid(self.pid, 0)


# The shells that Debian ships.

class InteractiveShell(PseudoTerminal):
    """A shell that Debian ships, run interactively on a pseudo-terminal of
    its own as at a console, without its start-up files; every process it
    starts carries `marker` in its environment."""

    COMMANDS = {"bash": ["--norc", "--noprofile", "-i"], "dash": ["-i"],
                "zsh": ["-f", "-i"], "mksh": ["-i"]}

    def __init__(self, test, name, marker, home):
        super().__init__(test)
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        program = shutil.which(name, path="/usr/bin:/bin")
        if program is None:
            test.skipTest("%s is not installed" % name)
        env = dict(BASE_ENV, HOME=home, ENV="/dev/null", TERM="dumb", PS1="$ ",
                   **dict([marker.split("=", 1)]))
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                default_signals()
                os.execve(program, [name] + self.COMMANDS[name], env)
            finally:
                os._exit(127)
        test.addCleanup(self.end)

    def end(self):
        """Kills the shell and waits for it."""
        kill_if_there(self.pid)
        os.waitpid(self.pid, 0)

    def command(self, line):
        """Types `line` and returns the lines it printed, found between two
        marks that the shell prints around it, without the shell's notes on
        its jobs ("[1]+ Terminated ...")."""
        self.type(b"echo B$((6*7)); %s; echo E$((6*7))\r" % line)
        self.read_until(b"B42\r\n")
        lines = self.read_until(b"E42\r\n")[:-len(b"E42\r\n")].split(b"\r\n")
        return b"\n".join(x for x in lines if x and not x.startswith(b"["))

    def to_the_pause(self):
        """Starts the program as a job, types 2.5 at its prompt and reads
        up to the pause's prompt."""
        self.type(b"'%s'\r" % APSOLUTNA.encode())
        self.read_until(PROMPT)
        self.type(b"2.5\r")
        self.read_until(PAUSE_PROMPT)


# The address-space limit, and what the program file asks of the loader.

EXEC_LIMITED = os.environ.get("APSOLUTNA_EXEC_LIMITED", "")


def exec_limited(kib, args, stdin_bytes):
    """Runs `args` with the address space limited to `kib` KiB through the
    exec_limited fixture; returns the finished fixture (the program's
    output) and the fixture's report, split in words ("exit 0", "signal 11",
    "killed 11", "refused 12", ...)."""
    reader, writer = os.pipe()
    try:
        p = run([EXEC_LIMITED, str(writer), str(kib)] + args, stdin_bytes,
                preexec_fn=no_core_dumps, pass_fds=(writer,))
    finally:
        os.close(writer)
    with os.fdopen(reader, "rb") as f:
        return p, f.read().decode().split()


def statically_linked(path):
    """Whether an ELF program names no loader (no PT_INTERP header): the
    kernel starts it at its own code, not at the dynamic loader's."""
    with open(path, "rb") as f:
        data = f.read(1 << 16)
    order = "<" if data[5] == 1 else ">"
    if data[4] == 2:  # 64-bit
        offset, = struct.unpack_from(order + "Q", data, 0x20)
        size, count = struct.unpack_from(order + "HH", data, 0x36)
    else:
        offset, = struct.unpack_from(order + "I", data, 0x1C)
        size, count = struct.unpack_from(order + "HH", data, 0x2A)
    kinds = [struct.unpack_from(order + "I", data, offset + i * size)[0] for i in range(count)]
    return 3 not in kinds  # PT_INTERP


# Waiting for a process to wait for its input.

# The system calls by which a process waits for input, by the ELF machine
# of the file it runs: reads (read, readv) and waits that watch a set of
# descriptors (select and pselect6, then poll and ppoll, with their 64-bit
# time forms on 32-bit systems).  A 32-bit x86 program on a 64-bit kernel
# shows its own numbers.  Under qemu-user the process runs the emulator, a
# program for this processor, and what shows is the emulator's own call on
# the host, by which it carries out the guest's read or wait on the same
# descriptor: the host's numbers hold.
INPUT_CALLS = {
    62: ({0, 19}, {23, 270}, {7, 271}),                  # x86-64
    3: ({3, 145}, {142, 308, 413}, {168, 309, 414}),     # i386
    40: ({3, 145}, {142, 335, 413}, {168, 336, 414}),    # 32-bit Arm
    183: ({63, 65}, {72}, {73}),                         # 64-bit Arm
    243: ({63, 65}, {72}, {73}),                         # RISC-V
}


def memory_of(pid, address, size):
    """`size` bytes of process `pid`'s memory at `address`, or None where
    they cannot be read."""
    try:
        with open("/proc/%d/mem" % pid, "rb", buffering=0) as f:
            f.seek(address)
            data = f.read(size)
    except (OSError, OverflowError, ValueError):
        return None
    return data if len(data) == size else None


def input_wait(pid):
    """What process `pid` is doing with its standard input, as
    /proc/<pid>/syscall shows: "reading" while it is blocked in a read of
    descriptor 0 or in a select or poll that watches it for input, "gone"
    once it has ended, else the line that file shows ("running", or a call
    and its arguments).  None where the system does not show it, or runs
    the process on a processor whose calls INPUT_CALLS does not list."""
    if gone(pid):
        return "gone"
    try:
        with open("/proc/%d/syscall" % pid) as f:
            line = f.read().strip()
        machine = elf_machine("/proc/%d/exe" % pid)
    except OSError:  # not shown here, not ours to read, or gone meanwhile
        return "gone" if gone(pid) else None
    if machine not in INPUT_CALLS:
        return None
    fields = line.split()
    if len(fields) < 3 or fields[0] == "running":
        return line
    number, args = int(fields[0]), [int(a, 16) for a in fields[1:7]]
    reads, selects, polls = INPUT_CALLS[machine]
    if number in reads and args[0] == 0:
        return "reading"
    if number in selects and args[0] >= 1 and args[1] != 0:
        # Descriptor 0 is the lowest bit of the set of those to read.
        first = memory_of(pid, args[1], 1)
        if first is None and args[0] == 1:
            return "reading"  # a set of one can only watch descriptor 0
        if first is not None and first[0] & 1:
            return "reading"
    if number in polls and 0 < args[1] <= 64:
        entries = memory_of(pid, args[0], 8 * args[1])
        for fd, events, _ in struct.iter_unpack("=ihh", entries or b""):
            if fd == 0 and events & select.POLLIN:
                return "reading"
    return line


def await_reading(test, pid, who):
    """Waits up to TIMEOUT until process `pid` (the program or its
    interpreter, named `who`) waits for its standard input; fails when it
    ends first or never waits, and skips where the system does not show a
    process's system call."""
    seen = []

    def waits():
        seen.append(input_wait(pid))
        return seen[-1] in ("reading", "gone", None)
    seconds_until(waits)
    if seen[-1] is None:
        test.skipTest("what process %d waits for cannot be told: the system does not "
                      "show it (/proc/%d/syscall), or runs it on a processor whose "
                      "system calls the harness does not list" % (pid, pid))
    if seen[-1] == "gone":
        test.fail("%s ended before it waited for its input" % who)
    if seen[-1] != "reading":
        test.fail("%s never waited for its input; last seen: %s" % (who, seen[-1]))


# The address space a run needs.

def address_space(kib):
    """A preexec_fn step: the address space limited to `kib` KiB, for the
    process and all it starts."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
    return limit


def smallest_limit(works, low, high, step=16):
    """The smallest address-space limit in KiB, a multiple of `step` above
    `low` and at most `high`, at which `works(kib)` holds, by bisection;
    `works(high)` must hold.  Where the runs that work do not all lie above
    those that fail, it is one limit that works with one `step` below it
    that does not."""
    low, high = low // step, high // step
    while high - low > 1:
        middle = (low + high) // 2
        if works(middle * step):
            high = middle
        else:
            low = middle
    return high * step


# Holding a process at a signal.

PTRACE_SEIZE = 0x4206
PTRACE_DETACH = 17
WAIT_ALL = 0x40000000  # __WALL: wait for a traced process that is no child


class SignalHold:
    """Holds process `pid` when a signal reaches it, before its handler
    runs, until released: as a process that the system has not yet let
    run, however long.  Signals sent to it meanwhile wait as pending.  The
    process is traced (PTRACE_SEIZE) and let go at release; skips where
    the system lets no process be traced."""

    def __init__(self, test, pid):
        self.test, self.pid = test, pid
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p,
                                     ctypes.c_void_p]
        if self.libc.ptrace(PTRACE_SEIZE, pid, None, None) != 0:
            test.skipTest("a process cannot be traced here: "
                          + os.strerror(ctypes.get_errno()))
        self.traced = True
        test.addCleanup(self.release, 0)

    def held_at(self):
        """Waits until the process is held at a signal and returns it;
        fails after TIMEOUT or when the process ends."""
        seen = []

        def held():
            pid, status = os.waitpid(self.pid, os.WNOHANG | WAIT_ALL)
            if pid == self.pid:
                seen.append(status)
            return bool(seen)
        if seconds_until(held) is None:
            self.test.fail("no signal reached process %d" % self.pid)
        if not os.WIFSTOPPED(seen[0]):
            self.traced = False
            self.test.fail("process %d ended (%s) while held"
                           % (self.pid, how_it_ended(seen[0])))
        return os.WSTOPSIG(seen[0])

    def release(self, number):
        """Lets the process go on, taking signal `number` (0: none)."""
        if self.traced:
            self.traced = False
            self.libc.ptrace(PTRACE_DETACH, self.pid, None, ctypes.c_void_p(number))


# Holding a process at its system calls.

PTRACE_SYSCALL = 24
PTRACE_INTERRUPT = 0x4207
PTRACE_GET_SYSCALL_INFO = 0x420E
PTRACE_O_TRACESYSGOOD = 1
SYSCALL_STOP = signal.SIGTRAP | 0x80  # as PTRACE_O_TRACESYSGOOD marks a stop at a call


class SyscallInfo(ctypes.Structure):
    """struct ptrace_syscall_info: at a call's entry `value` is its number,
    at its exit what it returned."""
    _fields_ = [("op", ctypes.c_uint8), ("pad", ctypes.c_uint8 * 3), ("arch", ctypes.c_uint32),
                ("instruction_pointer", ctypes.c_uint64), ("stack_pointer", ctypes.c_uint64),
                ("value", ctypes.c_int64), ("args", ctypes.c_uint64 * 6)]


def type_while_it_waits(test, pid, terminal, first, rest):
    """Types `first` at `terminal` (a PseudoTerminal) for process `pid`,
    which waits for its input, and `rest` once `pid` has read all of
    `first` and is about to wait for more: a key in two parts, the second
    arriving after the first was read, however slow the machine, as `pid`
    is held at each of its system calls meanwhile (ptrace), and let go at
    the start of that wait.  Skips where no process may be traced, or the
    system does not tell a call."""
    machine = elf_machine("/proc/%d/exe" % pid)
    if machine not in INPUT_CALLS:
        test.skipTest("the harness does not list the system calls of ELF machine %d" % machine)
    reads, selects, polls = INPUT_CALLS[machine]
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    if libc.ptrace(PTRACE_SEIZE, pid, None, ctypes.c_void_p(PTRACE_O_TRACESYSGOOD)) != 0:
        test.skipTest("a process cannot be traced here: " + os.strerror(ctypes.get_errno()))
    info = SyscallInfo()

    def held():
        """The status of the process's next stop; fails when it ends."""
        _, status = os.waitpid(pid, WAIT_ALL)
        if not os.WIFSTOPPED(status):
            test.fail("process %d ended (%s) while held" % (pid, how_it_ended(status)))
        return status
    libc.ptrace(PTRACE_INTERRUPT, pid, None, None)
    status = held()
    terminal.type(first)
    entered, taken = None, 0  # the call it is in (number, first argument); what it read
    while True:
        deliver = 0
        if os.WSTOPSIG(status) == SYSCALL_STOP:
            if libc.ptrace(PTRACE_GET_SYSCALL_INFO, pid, ctypes.c_void_p(ctypes.sizeof(info)),
                           ctypes.c_void_p(ctypes.addressof(info))) <= 0:
                libc.ptrace(PTRACE_DETACH, pid, None, None)
                test.skipTest("the system does not tell a traced process's calls: "
                              + os.strerror(ctypes.get_errno()))
            if info.op == 1:  # at the entry of a call
                entered = number, fd = info.value, info.args[0]
                if taken >= len(first) and (number in selects | polls
                                            or number in reads and fd == 0):
                    terminal.type(rest)
                    libc.ptrace(PTRACE_DETACH, pid, None, None)
                    return
            elif info.op == 2 and entered and entered[0] in reads and entered[1] == 0:
                taken += max(info.value, 0)  # what a read of its input took
        elif status >> 16 == 0:  # a signal on its way to the process: it gets it
            deliver = os.WSTOPSIG(status)
        libc.ptrace(PTRACE_SYSCALL, pid, None, ctypes.c_void_p(deliver))
        status = held()


# The pause through a program in between.

def write_wrapper(path):
    """An interpreter that runs the real cmd.exe ($REALCMD) as its child,
    waits for it and reports its status, as a user's script might."""
    with open(path, "w") as f:
        f.write('#!/bin/sh\n"$REALCMD" "$@"; echo "wrapper: status $?"\n')
    os.chmod(path, 0o755)
    return path


def started_as(pid, program):
    """Whether process `pid` runs `program`: its first argument, or its
    second under an emulator, which runs as the first.  (A shell that names
    it further on, or a child of that shell before it starts another
    program, does not.)"""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return os.fsencode(program) in f.read().split(b"\0")[:2]
    except OSError:  # gone meanwhile
        return False


def until_spawned(pid, zombie_counts=False):
    """Waits until process `pid` has started a child, or has ended (with
    `zombie_counts`, also while its parent has yet to reap it), asking
    without a pause: the moment after is what the caller times.  How long
    it took, or None after TIMEOUT."""
    children = "/proc/%d/task/%d/children" % (pid, pid)

    def spawned():
        try:
            with open(children) as f:
                if f.read().strip():
                    return True
        except OSError:  # ended
            return True
        return zombie_counts and gone(pid)
    return seconds_until(spawned, interval=0)


def descendants(pid):
    """The processes below `pid`, from the kernel's lists of children."""
    found = []
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = [int(child) for child in f.read().split()]
    except OSError:  # gone meanwhile
        return found
    for child in children:
        found += [child] + descendants(child)
    return found


def can_run(args):
    """Why `args` cannot be run here (a short reason), or None when it ends
    with status 0."""
    try:
        p = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=TIMEOUT)
    except OSError as e:
        return "%s: %s" % (args[0], e.strerror)
    if p.returncode == 0:
        return None
    return "%s: %s" % (" ".join(args), p.stderr.decode(errors="replace").strip()[-200:])


def read_until_or_end(fd, wanted=None):
    """What `fd` gives up to and with `wanted` (to its end when None), a
    byte at a time; less when its end or TIMEOUT comes first."""
    data = bytearray()

    def arrived():
        while select.select([fd], [], [], 0)[0]:
            byte = os.read(fd, 1)
            if not byte:
                return True
            data.extend(byte)
            if wanted is not None and data.endswith(wanted):
                return True
        return False
    seconds_until(arrived, interval=0.001)
    return bytes(data)


# Telling our interpreter from an emulator that has not started it yet.

def _process_descriptor_fds(pid):
    """The file descriptors of process `pid` that are process descriptors
    (pidfd), as the names in /proc/PID/fd (none where it is gone)."""
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except OSError:  # gone meanwhile
        return []
    found = []
    for fd in fds:
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == "anon_inode:[pidfd]":
                found.append(fd)
        except OSError:  # closed meanwhile
            pass
    return found


def process_descriptors(pid):
    """The processes that process `pid` holds a process descriptor on, by
    their ids here (a set)."""
    watched = set()
    for fd in _process_descriptor_fds(pid):
        try:
            with open("/proc/%d/fdinfo/%s" % (pid, fd)) as f:
                watched.update(int(line.split()[1]) for line in f if line.startswith("Pid:"))
        except (OSError, ValueError):  # closed meanwhile
            pass
    return watched


def holds_a_process_descriptor(pid):
    """Whether process `pid` has a process descriptor (pidfd) open."""
    return bool(_process_descriptor_fds(pid))


_uses_process_descriptors = []


def pause_uses_process_descriptors():
    """Whether cmd.exe at its pause holds a process descriptor, as it opens
    one on its parent first thing where the system (and the emulator) has
    them."""
    if not _uses_process_descriptors:
        p = subprocess.Popen([CMD, "/c", "PAUSE"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, env=BASE_ENV, preexec_fn=child_setup())
        with p:
            read_until_or_end(p.stdout.fileno(), PAUSE_PROMPT)
            _uses_process_descriptors.append(holds_a_process_descriptor(p.pid))
            p.stdin.write(b"x")
            p.stdin.close()
            p.wait(TIMEOUT)
    return _uses_process_descriptors[0]


def reached_our_code(pid):
    """Whether the interpreter `pid` has run cmd.exe's own code, as far as
    can be told: natively always; under an emulator, where cmd.exe marks
    its start, whether it holds that mark.  An emulator that has not got
    that far (on a loaded machine it may wait its turn for seconds, its
    start taking milliseconds of processor time) is still starting, and
    once it runs cmd.exe will find the program gone and end.  The mark is
    the pipe taken (took_the_end_pipe), or where none was handed over, a
    process descriptor."""
    if not emulated(CMD) or not pause_uses_process_descriptors():
        return True
    return holds_a_process_descriptor(pid) or took_the_end_pipe(pid)


# The pipe that tells cmd.exe of the program's end, and what stands in its way.

END_HINT = "APSOLUTNA_PAUSE_END"  # as src/platform/pause_hints_posix.hpp names it
O_CLOEXEC = 0o2000000  # as /proc/PID/fdinfo shows a close-on-exec descriptor


def took_the_end_pipe(pid):
    """Whether cmd.exe `pid` took the pipe its environment names: it makes
    the descriptor close-on-exec once it has found it to be that pipe."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            hint = [v for v in f.read().split(b"\0") if v.startswith(END_HINT.encode() + b"=")]
        if not hint:
            return False
        fd = int(hint[0].split(b"=", 1)[1].split(b":")[0])
        with open("/proc/%d/fdinfo/%d" % (pid, fd)) as f:
            flags = next(int(line.split()[1], 8) for line in f if line.startswith("flags:"))
        return bool(flags & O_CLOEXEC)
    except (OSError, ValueError, StopIteration):  # gone or closed meanwhile
        return False


# A seccomp filter that answers pidfd_open (434 on every processor but alpha
# and mips) with ENOSYS, as on a kernel without process descriptors.
PR_SET_NO_NEW_PRIVS = 38
PR_SET_SECCOMP = 22
SECCOMP_MODE_FILTER = 2
PIDFD_OPEN = 434


class _SockFilter(ctypes.Structure):
    _fields_ = [("code", ctypes.c_ushort), ("jt", ctypes.c_ubyte), ("jf", ctypes.c_ubyte),
                ("k", ctypes.c_uint)]


class _SockFprog(ctypes.Structure):
    _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.POINTER(_SockFilter))]


def refuse_process_descriptors():
    """A preexec_fn step: this process and all it starts get ENOSYS from
    pidfd_open.  Raises OSError where the system refuses the filter."""
    code = (_SockFilter * 4)(
        _SockFilter(0x20, 0, 0, 0),  # load the call's number
        _SockFilter(0x15, 0, 1, PIDFD_OPEN),  # pidfd_open?
        _SockFilter(0x06, 0, 0, 0x00050000 | errno.ENOSYS),  # then ENOSYS
        _SockFilter(0x06, 0, 0, 0x7fff0000))  # else let it through
    program = _SockFprog(len(code), code)
    libc = ctypes.CDLL(None, use_errno=True)
    if (libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            or libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.byref(program), 0, 0) != 0):
        number = ctypes.get_errno()
        raise OSError(number, os.strerror(number))


def why_process_descriptors_stay():
    """Why refuse_process_descriptors() fails here (a short reason), or None
    when a process under it gets ENOSYS from pidfd_open."""
    check = ("import ctypes, os; libc = ctypes.CDLL(None, use_errno=True); "
             "r = libc.syscall(%d, os.getpid(), 0); "
             "raise SystemExit(0 if r == -1 and ctypes.get_errno() == 38 else 1)" % PIDFD_OPEN)
    try:
        p = subprocess.run([sys.executable, "-c", check], preexec_fn=refuse_process_descriptors,
                           timeout=TIMEOUT)
    except subprocess.SubprocessError as e:
        return "no seccomp filter can be set: %s" % e
    return None if p.returncode == 0 else "pidfd_open still answers under the filter"


def write_closing_wrapper(path):
    """An interpreter that runs the real cmd.exe ($REALCMD) as its child
    with every descriptor above standard error closed (as Python's
    subprocess does by default), waits for it and reports its status."""
    with open(path, "w") as f:
        f.write("#!%s\nimport os, subprocess, sys\n"
                "status = subprocess.call([os.environ['REALCMD']] + sys.argv[1:])\n"
                "print('wrapper: status %%d' %% status, flush=True)\n" % sys.executable)
    os.chmod(path, 0o755)
    return path


def write_signal_logger(path):
    """An interpreter stand-in that writes the pause's prompt and waits for
    one byte of input, logging to <path>.log each signal it gets (by
    number, then taking its default action), and "end", then exit status
    1, when the pipe that APSOLUTNA_PAUSE_END names comes to its end."""
    with open(path, "w") as f:
        f.write("#!%s\n" % sys.executable + '''import os, select, signal, sys
log = open(sys.argv[0] + ".log", "a", buffering=1)


def got(number, frame):
    log.write("%d\\n" % number)
    signal.signal(number, signal.SIG_DFL)
    os.kill(os.getpid(), number)
    signal.signal(number, got)


for number in signal.valid_signals():
    if number not in (signal.SIGKILL, signal.SIGSTOP, signal.SIGCHLD):
        try:
            signal.signal(number, got)
        except (OSError, ValueError):
            pass
end = int(os.environ["''' + END_HINT + '''"].split(":")[0])
os.write(1, ''' + repr(PAUSE_PROMPT) + ''')
while True:
    ready = select.select([0, end], [], [])[0]
    if end in ready:
        log.write("end\\n")
        sys.exit(1)
    if os.read(0, 1):
        sys.exit(0)
''')
    os.chmod(path, 0o755)
    return path


class CleanupsOfOneRun:
    """Stands in for `test` for what a run starts (a terminal, a shell):
    their cleanups are done at the end of the with block instead of the
    test's, so that many runs in one test hold no more than one run's
    descriptors and processes.  Anything else is the test's."""

    def __init__(self, test):
        self.test = test
        self.stack = contextlib.ExitStack()

    def addCleanup(self, function, *args):  # noqa: N802 (unittest's name)
        self.stack.callback(function, *args)

    def __getattr__(self, name):
        return getattr(self.test, name)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stack.close()
