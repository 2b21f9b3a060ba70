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
//   is for is gone, for any reason: at once where the system has process
//   descriptors (Linux), elsewhere within a tenth of a second.  The program
//   names itself in the environment variable APSOLUTNA_PAUSE_PARENT (a
//   process id in decimal digits; any other value is no name at all).
//   Named or not, the parent is watched: its end ends the pause.  When the
//   name is that of an ancestor (a program in between started this one,
//   say a script that waits for it), that ancestor is watched too, however
//   many processes stand between.  A name of a process that has ended, or
//   of one that is neither the parent nor an ancestor (the one that stood
//   between has ended and this one was handed on), means that the program
//   waits no more: the pause ends at once, without its prompt.  Where /proc
//   does not show this process's own tree (none, or that of another pid
//   namespace), a named process that is still there is taken for an
//   ancestor.
// Plain system calls only: nothing here is worth the start-up of iostreams.
#include <fcntl.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "platform/signals_posix.hpp"
#include "platform/terminal_posix.hpp"

namespace {

using platform::posix::inFront;

const char kPrompt[] = "Press any key to continue . . . ";
const char kUsage[] = "cmd.exe: the only command understood is \"/c PAUSE\"\n";

// How often the wait looks for the program that started it, and how long
// the rest of a key may take to arrive, in milliseconds.
const int kLookMs = 100;
const int kRestOfKeyMs = 100;

// The process that started the pause, and the program it is for when that
// is an ancestor further up (0 when the parent is the program); each with a
// descriptor that tells its end at once, or -1 where there is none.
pid_t parent = 0;
pid_t program = 0;
int parentEnd = -1;
int programEnd = -1;

// Whether /proc shows this process's own pid namespace: it speaks of this
// process as "self".
bool procIsOurs = false;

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

// The parent of process `pid` as /proc tells, or -1 where it does not.
pid_t parentOf(pid_t pid) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char stat[512];
  const ssize_t n = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (n <= 0) return -1;
  stat[n] = '\0';
  // State and parent follow the name in parentheses, which may hold any byte.
  for (ssize_t i = n - 1; i > 0; --i) {
    if (stat[i - 1] == ')' && stat[i] == ' ') {
      char state = 0;
      long parentId = -1;
      return std::sscanf(stat + i, " %c %ld", &state, &parentId) == 2 ? static_cast<pid_t>(parentId)
                                                                      : -1;
    }
  }
  return -1;
}

// Whether /proc/self names this process: /proc is this pid namespace's.
bool procShowsThisProcess() {
  char link[32];
  const ssize_t n = readlink("/proc/self", link, sizeof link - 1);
  if (n <= 0) return false;
  link[n] = '\0';
  char* end = nullptr;
  const long id = std::strtol(link, &end, 10);
  return *end == '\0' && id == static_cast<long>(getpid());
}

enum class Ancestry : unsigned char { yes, no, unknown };

// Whether process `pid` is an ancestor of this one, as /proc tells.
Ancestry ancestry(pid_t pid) {
  if (!procIsOurs) return Ancestry::unknown;
  pid_t ancestor = getppid();
  for (int steps = 0; ancestor > 0 && steps < 4096; ++steps) {
    if (ancestor == pid) return Ancestry::yes;
    ancestor = parentOf(ancestor);
  }
  return ancestor == 0 ? Ancestry::no : Ancestry::unknown;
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

// The process id that APSOLUTNA_PAUSE_PARENT names: decimal digits only,
// a process id; 0 when it names none.
pid_t hintedProgram() {
  const char* hint = std::getenv("APSOLUTNA_PAUSE_PARENT");
  if (hint == nullptr || *hint == '\0') return 0;
  const long long most = std::numeric_limits<pid_t>::max();
  long long value = 0;
  for (const char* digit = hint; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return 0;
    value = value * 10 + (*digit - '0');
    if (value > most) return 0;
  }
  return static_cast<pid_t>(value);
}

// Whether descriptor `fd` can be read now.
bool readable(int fd) {
  fd_set in;
  FD_ZERO(&in);
  FD_SET(fd, &in);
  timeval now{};
  return select(fd + 1, &in, nullptr, nullptr, &now) > 0;
}

// Whether the program the pause is for is gone: the parent has changed or
// ended, or the ancestor watched has ended (where no descriptor tells: it
// is no ancestor any more, or no longer there).
bool programGone() {
  if (getppid() != parent || (parentEnd >= 0 && readable(parentEnd))) return true;
  if (program == 0) return false;
  if (programEnd >= 0) return readable(programEnd);
  const Ancestry now = ancestry(program);
  return now == Ancestry::no || (now == Ancestry::unknown && !there(program));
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
  // Stopped by the suspend key, or by reading in the background.
  const int stopSignals[] = {SIGTSTP, SIGTTIN};
  for (const int s : stopSignals) {
    if (byDefault(s)) catchSignal(s, onStop);
  }
  catchSignal(SIGCONT, onWake);
  catchSignal(SIGCHLD, onWake);  // the parent's end, on Linux
}

// Finds what the wait watches (see the top of this file); false when the
// program is gone already.  Each descriptor is opened before the process
// is checked, so that a process id taken again by another process cannot
// stand in for the one checked.
bool watchProgram() {
  parent = getppid();
  parentEnd = endOf(parent);
  procIsOurs = procShowsThisProcess();
  const pid_t named = hintedProgram();
  if (named != 0 && named != parent) {
    programEnd = endOf(named);
    if (programEnd < 0 && errno == ESRCH) return false;
    const Ancestry found = ancestry(named);
    if (found == Ancestry::no) return false;
    if (found == Ancestry::unknown && programEnd < 0 && !there(named)) return false;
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
    const int slice = (ms < 0 || ms > kLookMs) ? kLookMs : ms;
    const bool look = !atTerminal || takeKeyInput();
    fd_set in;
    FD_ZERO(&in);
    int highest = -1;
    for (const int fd : {look ? STDIN_FILENO : -1, parentEnd, programEnd}) {
      if (fd < 0) continue;
      FD_SET(fd, &in);
      if (fd > highest) highest = fd;
    }
    timeval wait{};
    wait.tv_usec = static_cast<suseconds_t>(slice) * 1000;
    const int ready = select(highest + 1, &in, nullptr, nullptr, &wait);
    if (programGone()) {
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
#if defined(__linux__)
  // Told at once when the parent ends; set before the parent is looked at.
  prctl(PR_SET_PDEATHSIG, SIGCHLD);
#endif
  if (!watchProgram()) return 1;  // gone before the pause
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
