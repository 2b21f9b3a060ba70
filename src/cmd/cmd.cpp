// cmd.exe: the command interpreter that the program hands its pause to on
// systems that have none of that name.  It understands one command,
// "/c PAUSE" (in any letter case): it writes a prompt and waits for one key,
// then writes a line end and ends with status 0.
//
// At a terminal the key is read at once, without Enter and without echo,
// and Ctrl+C is a key like any other.  One key is read and nothing after
// it: a letter in UTF-8 takes all of its bytes, and an escape sequence
// (an arrow or function key: ESC, then '[' or 'O', parameter and
// intermediate bytes, one final byte) is read up to its final byte.  An
// ESC with nothing after it within a tenth of a second is the Escape key.
// Elsewhere (a pipe, a file) one byte is read, and the end of input ends
// the pause.  A standard input left non-blocking is made blocking first.
//
// The terminal is changed only while this process group is in front (holds
// the terminal): key input is taken then, and given back on every way out
// while still in front; once the shell has taken the terminal back, the
// settings are the shell's and are left alone.
// - a signal whose default ends a process puts them back, then ends this
//   one by that signal (SIGTERM and SIGHUP write the line end first, when
//   the screen is this one's); a signal ignored by the caller stays
//   ignored;
// - SIGTSTP (and SIGTTIN) put them back and stop; continued, the pause
//   takes the key input again once it is in front, and waits without
//   touching the terminal until then, every signal open to it;
// - the pause ends, with status 1 and without reading, once the program it
//   is for is gone.  The program hands over the read end of a pipe whose
//   only write end it holds, named in APSOLUTNA_PAUSE_END as
//   "<descriptor>:<device>:<inode>": the system closes the write end
//   however the program ends, and the end of file tells it at once.  A name
//   of anything but the read end of an open pipe of that identity is no
//   name at all.  Where no pipe arrived (a process in between closed it),
//   the process ids are what is left: the parent's end, or that of the
//   process named in APSOLUTNA_PAUSE_PARENT (in decimal digits; anything
//   else names none), ends the pause, at once where the system has process
//   descriptors (Linux), elsewhere within a tenth of a second.  A name of a
//   process that has ended, or of this one, ends it before its prompt.
// Plain system calls only: nothing here is worth the start-up of iostreams.
#include <fcntl.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "platform/pause_hints_posix.hpp"
#include "platform/signals_posix.hpp"
#include "platform/terminal_posix.hpp"

namespace {

using platform::posix::inFront;

const char kPrompt[] = "Press any key to continue . . . ";
const char kUsage[] = "cmd.exe: the only command understood is \"/c PAUSE\"\n";

// How often the wait looks at what no descriptor tells of (the process ids
// where no pipe arrived, the terminal while another group holds it), and
// how long the rest of a key may take to arrive, in milliseconds.
const int kLookMs = 100;
const int kRestOfKeyMs = 100;

// The read end of the pipe that tells the program's end, or -1 where none
// arrived; else the process that started the pause, and the program it is
// for when that is another (0: none), each with a descriptor that tells its
// end at once, or -1 where there is none.
int endPipe = -1;
pid_t parent = 0;
pid_t program = 0;
int parentEnd = -1;
int programEnd = -1;

// Whether standard input is a terminal (its settings before the pause are
// saved in terminal_posix.cpp), its settings during the pause, and whether
// the key input is in effect now (set here and not yet given back).
bool atTerminal = false;
termios keyInput;
volatile sig_atomic_t keyMode = 0;

void writeAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

// ASCII comparison that ignores letter case.
bool sameWord(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
    const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// Ignores SIGTTOU and returns how it was handled.  From a background
// process group, setting the terminal (or writing to it, with TOSTOP) would
// stop this process otherwise.  Ignored, not blocked: that holds under a
// user-mode emulator too, which may block a signal for its guest alone.
struct sigaction ignoreTtou() {
  const struct sigaction ignore = platform::posix::ignoring();
  struct sigaction old{};
  sigaction(SIGTTOU, &ignore, &old);
  return old;
}

// Only ends a call early: continued, or the parent gone.
extern "C" void onWake(int /*number*/) {}

// Puts the terminal's settings back, when the key input is in effect, as
// putTerminalBack() does: only while the terminal is still this group's.
// Either way the key input is over.
void restoreTerminal() {
  if (keyMode != 0) platform::posix::putTerminalBack();
  keyMode = 0;
}

// Runs `step` with every signal but SIGTTOU blocked.
template <typename Step>
void withSignalsHeld(Step step) {
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  sigdelset(&all, SIGTTOU);
  sigprocmask(SIG_BLOCK, &all, &old);
  step();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Gives the terminal back for good, with no signal in between.
void endKeyInput() {
  withSignalsHeld([] {
    restoreTerminal();
    atTerminal = false;
  });
}

// Handles signal `number` with `handler`, every other signal but `open`
// blocked meanwhile.
void catchSignal(int number, void (*handler)(int), int open = 0) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  if (open != 0) sigdelset(&action.sa_mask, open);
  sigaction(number, &action, nullptr);
}

// Whether there is a process `pid` (it may have ended and not been waited
// for yet).
bool there(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// A descriptor that becomes readable when process `pid` ends, or -1 with
// errno set (ESRCH: there is no such process).  Where the system has none
// (ENOSYS on an old kernel, say), the wait looks every tenth of a second.
int endOf(pid_t pid) {
#if defined(SYS_pidfd_open)
  const long fd = syscall(SYS_pidfd_open, static_cast<long>(pid), 0L);
  if (fd >= FD_SETSIZE) {
    close(static_cast<int>(fd));
    errno = EMFILE;
    return -1;
  }
  return static_cast<int>(fd);
#else
  errno = there(pid) ? ENOSYS : ESRCH;
  return -1;
#endif
}

// Reads the decimal number that starts `text` and ends at `stop`, at most
// `most`, into `value`; returns where `stop` is, or nullptr where `text`
// does not start so.
const char* decimal(const char* text, char stop, unsigned long long most,
                    unsigned long long& value) {
  value = 0;
  const char* digit = text;
  for (; *digit >= '0' && *digit <= '9'; ++digit) {
    const auto next = static_cast<unsigned long long>(*digit - '0');
    if (value > (most - next) / 10) return nullptr;
    value = value * 10 + next;
  }
  return digit != text && *digit == stop ? digit : nullptr;
}

// The process id that APSOLUTNA_PAUSE_PARENT names; 0 when it names none.
pid_t hintedProgram() {
  const char* hint = std::getenv(platform::posix::kPauseParentHint);
  unsigned long long value = 0;
  if (hint == nullptr || decimal(hint, '\0', std::numeric_limits<pid_t>::max(), value) == nullptr) {
    return 0;
  }
  return static_cast<pid_t>(value);
}

// The descriptor that APSOLUTNA_PAUSE_END names, when it is the read end of
// an open pipe of the device and inode it names; else -1.  A standard
// descriptor is never one, and select() takes none from FD_SETSIZE on.
int hintedEndPipe() {
  const char* hint = std::getenv(platform::posix::kPauseEndHint);
  if (hint == nullptr) return -1;
  const unsigned long long most = std::numeric_limits<unsigned long long>::max();
  unsigned long long fd = 0;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  const char* rest = decimal(hint, ':', FD_SETSIZE - 1, fd);
  if (rest != nullptr) rest = decimal(rest + 1, ':', most, device);
  if (rest != nullptr) rest = decimal(rest + 1, '\0', most, inode);
  struct stat info{};
  if (rest == nullptr || fd <= STDERR_FILENO || fstat(static_cast<int>(fd), &info) != 0) return -1;
  const int flags = fcntl(static_cast<int>(fd), F_GETFL);
  const bool same = S_ISFIFO(info.st_mode) && flags != -1 && (flags & O_ACCMODE) == O_RDONLY &&
                    static_cast<unsigned long long>(info.st_dev) == device &&
                    static_cast<unsigned long long>(info.st_ino) == inode;
  if (!same) return -1;
  // Close-on-exec, as every descriptor this process opens: that also shows
  // from outside (in /proc) that the pipe was taken.
  fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

// Whether descriptor `fd` can be read now.
bool readable(int fd) {
  fd_set in;
  FD_ZERO(&in);
  FD_SET(fd, &in);
  timeval now{};
  return select(fd + 1, &in, nullptr, nullptr, &now) > 0;
}

// Whether the program the pause is for is gone: its pipe tells its end;
// where there is none, the parent has changed or ended, or the program
// named has ended.
bool programGone() {
  if (endPipe >= 0) return readable(endPipe);
  if (getppid() != parent || (parentEnd >= 0 && readable(parentEnd))) return true;
  if (program == 0) return false;
  return programEnd >= 0 ? readable(programEnd) : !there(program);
}

extern "C" void onEnd(int number) {
  restoreTerminal();
  ignoreTtou();
  const bool screenOurs = !atTerminal || inFront();
  if ((number == SIGTERM || number == SIGHUP) && screenOurs) writeAll(STDOUT_FILENO, "\n", 1);
  platform::posix::takeDefaultAction(number);
}

// Continued, it returns at once: the wait takes the key input again once
// the group is in front.
extern "C" void onStop(int number) {
  const int savedErrno = errno;
  restoreTerminal();
  platform::posix::takeDefaultAction(number);  // stopped here until continued
  catchSignal(number, onStop);
  errno = savedErrno;
}

// Whether signal `number` has its default action (neither ignored by the
// caller nor caught, say by a sanitizer's runtime).
bool byDefault(int number) {
  struct sigaction old{};
  return sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_DFL;
}

void catchSignals() {
  // Every signal that ends a process by default, faults included.
  platform::posix::forEachEndingSignal([](int s, platform::posix::Cause /*cause*/) {
    if (byDefault(s)) catchSignal(s, onEnd);
  });
  for (const platform::posix::JobSignal& s : platform::posix::kJobSignals) {
    if (s.job == platform::posix::Job::resume) {
      catchSignal(s.number, onWake);
    } else if (byDefault(s.number)) {
      catchSignal(s.number, onStop);
    }
  }
}

// Where no pipe arrived: finds the processes the wait watches (see the top
// of this file); false when the program is gone already.  Each descriptor
// is opened before the process is checked, so that a process id taken
// again by another process cannot stand in for the one checked.
bool watchIds() {
#if defined(__linux__)
  // Told at once when the parent ends; set before the parent is looked at.
  catchSignal(SIGCHLD, onWake);
  prctl(PR_SET_PDEATHSIG, SIGCHLD);
#endif
  parent = getppid();
  parentEnd = endOf(parent);
  const pid_t named = hintedProgram();
  if (named == getpid()) return false;  // the program it names is not this one
  if (named != 0 && named != parent) {
    programEnd = endOf(named);
    if (programEnd < 0 && (errno == ESRCH || !there(named))) return false;
    program = named;
  }
  return !programGone();
}

// The terminal's settings for the pause: out of line mode, so that no key
// is echoed or waits for Enter.
void makeKeyInput() {
  keyInput = platform::posix::savedTerminal();
  keyInput.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  keyInput.c_iflag &= ~static_cast<tcflag_t>(IXON);
  keyInput.c_cc[VMIN] = 1;
  keyInput.c_cc[VTIME] = 0;
}

// Takes the terminal into key input when this group holds it and it is not
// in effect yet; from a background group nothing is touched (SIGTTOU stays
// open: a group sent to the background in between stops, as a job does).
// Whether the key input is in effect.
bool takeKeyInput() {
  withSignalsHeld([] {
    if (!inFront()) {
      keyMode = 0;  // the terminal is another group's, and so are its settings
    } else if (keyMode == 0 && tcsetattr(STDIN_FILENO, TCSANOW, &keyInput) == 0) {
      keyMode = 1;
    }
  });
  return keyMode != 0;
}

// Waits until standard input can be read, for at most `ms` milliseconds
// (for ever when negative); false when the time ran out.  At a terminal
// that another group holds, it waits without looking at the input, until
// its group is in front and the key input taken.  When the program the
// pause is for is gone, the terminal is put back and this one ends,
// without reading.
bool waitForInput(int ms) {
  for (;;) {
    const bool look = !atTerminal || takeKeyInput();
    const bool looking = endPipe < 0 || !look;
    const int slice = looking && (ms < 0 || ms > kLookMs) ? kLookMs : ms;
    fd_set in;
    FD_ZERO(&in);
    int highest = -1;
    for (const int fd : {look ? STDIN_FILENO : -1, endPipe, parentEnd, programEnd}) {
      if (fd < 0) continue;
      FD_SET(fd, &in);
      if (fd > highest) highest = fd;
    }
    timeval wait{};
    wait.tv_usec = static_cast<suseconds_t>(slice) * 1000;
    const int ready = select(highest + 1, &in, nullptr, nullptr, slice < 0 ? nullptr : &wait);
    if (endPipe >= 0 && ready > 0 && FD_ISSET(endPipe, &in)) {
      // The shell takes the terminal back as soon as it learns of the
      // program's end, which the pipe told first: the settings go back
      // before anything else.
      restoreTerminal();
      _exit(1);
    }
    if (endPipe < 0 && programGone()) {
      endKeyInput();
      _exit(1);
    }
    if (ready > 0 && look && FD_ISSET(STDIN_FILENO, &in)) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read tells an error
    if (ready == 0 && ms >= 0) {
      ms -= slice;
      if (ms <= 0) return false;
    }
  }
}

// Reads one byte that arrives within `ms` milliseconds (for ever when
// negative); false at the end of input, on an error or when none came.
bool readByte(unsigned char& byte, int ms) {
  for (;;) {
    if (!waitForInput(ms)) return false;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) return true;
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) return false;
    if (errno == EAGAIN) platform::posix::makeInputBlocking();  // set again by someone else
  }
}

// Reads one key at the terminal, byte by byte, so that nothing after it is
// taken.
void readKey() {
  unsigned char byte = 0;
  if (!readByte(byte, -1)) return;
  if (byte == 0x1b) {
    if (!readByte(byte, kRestOfKeyMs)) return;  // Escape alone
    if (byte == '[' || byte == 'O') {
      // Parameter (0x30-0x3F) and intermediate (0x20-0x2F) bytes run on to
      // the final byte, or to whatever else ends the sequence.
      while (readByte(byte, kRestOfKeyMs) && byte >= 0x20 && byte <= 0x3f) {
      }
      return;
    }
    // Any other byte after ESC starts the key that was pressed with Alt.
  }
  // The rest of a letter in UTF-8: as many bytes as its first one says.
  int rest = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : byte >= 0xc0 ? 1 : 0;
  while (rest-- > 0 && readByte(byte, kRestOfKeyMs) && (byte & 0xc0) == 0x80) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !sameWord(argv[1], "/c") || !sameWord(argv[2], "PAUSE")) {
    writeAll(STDERR_FILENO, kUsage, sizeof kUsage - 1);
    return 1;
  }

  catchSignals();
  endPipe = hintedEndPipe();
  if (endPipe >= 0 ? programGone() : !watchIds()) return 1;  // gone before the pause
  platform::posix::makeInputBlocking();
  atTerminal = platform::posix::saveTerminal();
  if (atTerminal) {
    makeKeyInput();
    takeKeyInput();  // before the prompt shows
  }
  writeAll(STDOUT_FILENO, kPrompt, sizeof kPrompt - 1);
  if (atTerminal) {
    readKey();
    endKeyInput();
  } else {
    unsigned char byte = 0;
    readByte(byte, -1);
  }
  writeAll(STDOUT_FILENO, "\n", 1);
  return 0;
}
