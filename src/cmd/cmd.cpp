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
// The terminal's settings are put back on every way out, also from a
// background process group:
// - a signal whose default ends a process puts them back, then ends this
//   one by that signal (SIGTERM and SIGHUP write the line end first);
//   a signal ignored by the caller stays ignored;
// - SIGTSTP (and SIGTTIN) put them back and stop; SIGCONT takes the key
//   input again (continued in the background, that waits until it is in
//   front);
// - the pause ends, with status 1 and without reading, within a tenth of
//   a second of the process that started it being gone, for any reason.
// Plain system calls only: nothing here is worth the start-up of iostreams.
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

const char kPrompt[] = "Press any key to continue . . . ";
const char kUsage[] = "cmd.exe: the only command understood is \"/c PAUSE\"\n";

// How often the wait looks for the program that started it, and how long
// the rest of a key may take to arrive, in milliseconds.
const int kLookMs = 100;
const int kRestOfKeyMs = 100;

// The process that started the pause.
pid_t parent = 0;

// The terminal's settings before the pause and during it, and whether the
// terminal is ours now.
termios savedTerminal;
termios keyInput;
volatile sig_atomic_t terminalOurs = 0;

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

// Clears O_NONBLOCK on standard input, so that a read waits for its byte.
void makeBlocking() {
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags != -1 && (flags & O_NONBLOCK) != 0) fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK);
}

// Ignores SIGTTOU and returns how it was handled.  From a background
// process group, setting the terminal (or writing to it, with TOSTOP) would
// stop this process otherwise.  Ignored, not blocked: that holds under a
// user-mode emulator too, which may block a signal for its guest alone.
struct sigaction ignoreTtou() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old{};
  sigaction(SIGTTOU, &ignore, &old);
  return old;
}

// Puts the terminal's settings back, when it is ours (SIGTTOU ignored).
void restoreTerminal() {
  if (terminalOurs != 0) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
}

// Gives the terminal back for good, with no signal in between.
void endKeyInput() {
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  const struct sigaction ttou = ignoreTtou();
  restoreTerminal();
  terminalOurs = 0;
  sigaction(SIGTTOU, &ttou, nullptr);
  sigprocmask(SIG_SETMASK, &old, nullptr);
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

// Takes the default action of signal `number` now: ends the process, or
// stops it and returns once it is continued.
void actByDefault(int number) {
  catchSignal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
}

extern "C" void onEnd(int number) {
  ignoreTtou();
  restoreTerminal();
  if (number == SIGTERM || number == SIGHUP) writeAll(STDOUT_FILENO, "\n", 1);
  actByDefault(number);
}

extern "C" void onStop(int number) {
  const int savedErrno = errno;
  const struct sigaction ttou = ignoreTtou();
  restoreTerminal();
  sigaction(SIGTTOU, &ttou, nullptr);
  actByDefault(number);  // stopped here until continued
  catchSignal(number, onStop);
  errno = savedErrno;
}

// SIGTTOU is left open: in a background process group the change stops
// this process until its group is in front again.
extern "C" void onContinue(int /*number*/) {
  const int savedErrno = errno;
  if (terminalOurs != 0) tcsetattr(STDIN_FILENO, TCSANOW, &keyInput);
  errno = savedErrno;
}

// The signals whose default action ends a process, as far as they exist.
const int kEndingSignals[] = {
    SIGABRT,   SIGALRM, SIGBUS,  SIGFPE,  SIGHUP,  SIGILL,  SIGINT,    SIGPIPE, SIGPROF, SIGQUIT,
    SIGSEGV,   SIGSYS,  SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// Whether signal `number` has its default action (neither ignored by the
// caller nor caught, say by a sanitizer's runtime).
bool byDefault(int number) {
  struct sigaction old{};
  return sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_DFL;
}

void catchSignals() {
  for (const int s : kEndingSignals) {
    if (byDefault(s)) catchSignal(s, onEnd);
  }
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    if (byDefault(s)) catchSignal(s, onEnd);
  }
#endif
  // Stopped by the suspend key, or by reading in the background.
  const int stopSignals[] = {SIGTSTP, SIGTTIN};
  for (const int s : stopSignals) {
    if (byDefault(s)) catchSignal(s, onStop);
  }
  catchSignal(SIGCONT, onContinue, SIGTTOU);
}

// Takes the terminal on standard input out of line mode, before the prompt
// shows: no key typed after it is echoed or waits for Enter.
void takeKeyInput() {
  keyInput = savedTerminal;
  keyInput.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  keyInput.c_iflag &= ~static_cast<tcflag_t>(IXON);
  keyInput.c_cc[VMIN] = 1;
  keyInput.c_cc[VTIME] = 0;
  terminalOurs = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &keyInput);
}

// Waits until standard input can be read, for at most `ms` milliseconds
// (for ever when negative); false when the time ran out.  When the process
// that started the pause is gone, the terminal is put back and this one
// ends, without reading.
bool waitForInput(int ms) {
  for (;;) {
    const int slice = (ms < 0 || ms > kLookMs) ? kLookMs : ms;
    fd_set in;
    FD_ZERO(&in);
    FD_SET(STDIN_FILENO, &in);
    timeval wait{};
    wait.tv_usec = static_cast<suseconds_t>(slice) * 1000;
    const int ready = select(STDIN_FILENO + 1, &in, nullptr, nullptr, &wait);
    if (getppid() != parent) {
      endKeyInput();
      _exit(1);
    }
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // the read tells an error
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
    if (errno == EAGAIN) makeBlocking();  // set again by someone else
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

  parent = getppid();
  makeBlocking();
  catchSignals();
  const bool atTerminal = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  if (atTerminal) takeKeyInput();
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
