// A case for platform::posix::putTerminalBack: the shell takes the terminal
// between the check of who holds it and the change.  That moment cannot be
// timed, so this program is linked with -Wl,--wrap=tcgetpgrp, and its
// tcgetpgrp can say that this group is in front while another group holds
// the terminal.  A change with SIGTTOU at its default would stop the
// process there ("Stopped (tty output)"), as the program's own restore did
// before it caught SIGTTOU.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/terminal_posix.hpp"

namespace {

// Whether tcgetpgrp claims that this process group holds the terminal.
volatile sig_atomic_t lying = 0;

}  // namespace

extern "C" pid_t __real_tcgetpgrp(int fd);

extern "C" pid_t __wrap_tcgetpgrp(int fd) { return lying != 0 ? getpgrp() : __real_tcgetpgrp(fd); }

namespace {

// The exit status of a set-up that this system cannot make.
constexpr int kSkip = 77;

// Writes one line of the report to `out`.
void report(int out, const std::string& line) {
  const std::string text = line + "\n";
  if (write(out, text.data(), text.size()) < 0) _exit(2);
}

std::string hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%#lx", value);
  return text;
}

// The settings that the group in front makes: no echo, no line editing.
termios frontSettings(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  return settings;
}

// Saves the settings, changes them from the front, moves to a group of its
// own behind it and puts the saved settings back while tcgetpgrp lies.
[[noreturn]] void restoreFromBehind(int out) {
  struct sigaction byDefault{};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGTTOU, &byDefault, nullptr);
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_UNBLOCK, &ttou, nullptr);

  if (!platform::posix::saveTerminal()) {
    report(out, "set-up: saveTerminal() found no terminal on standard input");
    _exit(1);
  }
  const termios changed = frontSettings(platform::posix::savedTerminal());
  if (tcsetattr(STDIN_FILENO, TCSANOW, &changed) != 0 || setpgid(0, 0) != 0 ||
      __real_tcgetpgrp(STDIN_FILENO) == getpgrp()) {
    report(out, std::string("set-up: could not change the settings and step behind: ") +
                    std::strerror(errno));
    _exit(1);
  }

  lying = 1;
  errno = EDOM;
  platform::posix::putTerminalBack();
  const int errnoAfter = errno;
  lying = 0;

  bool passed = true;
  if (errnoAfter != EDOM) {
    report(out, "errno after the call: " + std::to_string(errnoAfter) + " (" +
                    std::strerror(errnoAfter) + "), wanted EDOM");
    passed = false;
  }
  struct sigaction now{};
  sigaction(SIGTTOU, nullptr, &now);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  if (now.sa_handler != SIG_DFL || sigismember(&mask, SIGTTOU) == 1) {
    report(out, "SIGTTOU after the call: not at its default, or blocked");
    passed = false;
  }
  _exit(passed ? 0 : 1);
}

// Leads a new session on a pseudo-terminal of its own, with its group in
// front, and watches restoreFromBehind() in a child.
[[noreturn]] void leadSession(int out) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (setsid() == -1 || master == -1 || grantpt(master) != 0 || unlockpt(master) != 0) {
    report(out, std::string("no pseudo-terminal in a new session: ") + std::strerror(errno));
    _exit(kSkip);
  }
  const char* name = ptsname(master);
  const int slave = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY);
  if (slave == -1 || ioctl(slave, TIOCSCTTY, 0) == -1 || dup2(slave, STDIN_FILENO) == -1) {
    report(out,
           std::string("the pseudo-terminal is no controlling terminal: ") + std::strerror(errno));
    _exit(kSkip);
  }
  termios before{};
  tcgetattr(STDIN_FILENO, &before);

  const pid_t restorer = fork();
  if (restorer == -1) _exit(2);
  if (restorer == 0) restoreFromBehind(out);
  int status = 0;
  waitpid(restorer, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    report(out, "putTerminalBack() from behind the group in front stopped the process: " +
                    std::string(strsignal(WSTOPSIG(status))));
    kill(restorer, SIGKILL);
    waitpid(restorer, &status, 0);
    _exit(1);
  }
  bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (WIFSIGNALED(status)) {
    report(out, std::string("the restore ended by signal: ") + strsignal(WTERMSIG(status)));
  }
  const termios wanted = frontSettings(before);
  termios after{};
  tcgetattr(STDIN_FILENO, &after);
  if (after.c_lflag != wanted.c_lflag || after.c_iflag != wanted.c_iflag ||
      after.c_oflag != wanted.c_oflag || after.c_cflag != wanted.c_cflag) {
    report(out, "the settings of the group in front were written over: c_lflag " +
                    hex(after.c_lflag) + ", wanted " + hex(wanted.c_lflag));
    passed = false;
  }
  _exit(passed ? 0 : 1);
}

TEST(TerminalRestore, ShellTookTheTerminalBeforeTheChange) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t leader = fork();
  ASSERT_NE(leader, -1);
  if (leader == 0) {
    close(channel[0]);
    leadSession(channel[1]);
  }
  close(channel[1]);
  std::string lines;
  char buffer[256];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      lines.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(channel[0]);
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
  ASSERT_TRUE(WIFEXITED(status)) << lines;
  const int leaderExit = WEXITSTATUS(status);
  if (leaderExit == kSkip) GTEST_SKIP() << lines;
  EXPECT_EQ(leaderExit, 0) << lines;
}

}  // namespace
