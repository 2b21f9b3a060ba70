// The terminal's settings kept and put back, for the program and cmd.exe.
#include "platform/terminal_posix.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/signals_posix.hpp"

namespace platform {
namespace posix {
namespace {

// The settings before the change, and whether they were read.  Set while
// no handler may read them.
termios settingsBefore{};
volatile std::sig_atomic_t saved = 0;

// Only ends the change early: SIGTTOU to a group that is not in front.
void onTtou(int /*number*/) {}

}  // namespace

bool saveTerminal() {
  saved = 0;
  saved = tcgetattr(STDIN_FILENO, &settingsBefore) == 0 ? 1 : 0;
  return saved != 0;
}

const termios& savedTerminal() { return settingsBefore; }

// With SIGTTOU open and caught, a change from a group that is no longer in
// front ends early with EINTR, where the default would stop the process
// and an ignored SIGTTOU would let it through; a group whose program is
// gone gets no SIGTTOU, and the change fails with EIO.  Who holds the
// terminal is looked at last, right before the change: a shell that takes
// it back meanwhile wins less often.
void putTerminalBack() {
  if (saved == 0) return;
  const int savedErrno = errno;
  struct sigaction catching{};
  catching.sa_handler = onTtou;
  sigfillset(&catching.sa_mask);
  struct sigaction old{};
  sigaction(SIGTTOU, &catching, &old);
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigset_t mask;
  sigprocmask(SIG_UNBLOCK, &ttou, &mask);
  if (inFront()) tcsetattr(STDIN_FILENO, TCSANOW, &settingsBefore);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGTTOU, &old, nullptr);
  errno = savedErrno;
}

}  // namespace posix
}  // namespace platform
