// The pause's signals on POSIX systems: the table, built from the lists of
// signals_posix.hpp, and a handler for each action.
#include "platform/pause_signals_posix.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "platform/signals_posix.hpp"
#include "platform/terminal_posix.hpp"

namespace platform {
namespace {

struct PauseSignal {
  int number;
  PauseAction action;
};

// The pause's signals, each once with its action, built on the first call.
// Those that would end the program go by where they come from: passed on
// but for its own faults, and for the write signals, which it ignores from
// the start; the keyboard's are the interpreter's.  Of the job-control
// signals, a stop goes to the interpreter and then stops the program, and
// SIGCONT continues the interpreter along; a read from behind is no concern
// of the program, which reads nothing at the pause.
const std::vector<PauseSignal>& pauseSignalTable() {
  static const std::vector<PauseSignal> table = [] {
    std::vector<PauseSignal> signals;
    posix::forEachEndingSignal([&signals](int number, posix::Cause cause) {
      if (cause == posix::Cause::other) signals.push_back({number, PauseAction::end});
      if (cause == posix::Cause::keyboard) signals.push_back({number, PauseAction::ignore});
    });
    for (const posix::JobSignal& s : posix::kJobSignals) {
      if (s.job == posix::Job::suspend) signals.push_back({s.number, PauseAction::stop});
      if (s.job == posix::Job::resume) signals.push_back({s.number, PauseAction::handOn});
    }
    return signals;
  }();
  return table;
}

// While the interpreter runs: its process id, or 0 when there is none that
// a signal may be sent to, and the first signal that would have ended the
// program.  The signal handlers read and set them.
volatile std::sig_atomic_t interpreterPid = 0;
volatile std::sig_atomic_t keptSignal = 0;

// Whether the handlers stay in place after the last pause, where they act
// as the default actions do.
volatile std::sig_atomic_t handlersLeft = 0;

// Passes a signal that would end the program on to the interpreter, and
// keeps it for the program's own end once the interpreter has ended; left
// in place after the last pause, ends the program by it at once.
void onEndingSignal(int sig) {
  const int saved = errno;
  if (keptSignal == 0) keptSignal = sig;
  if (interpreterPid > 0) {
    kill(interpreterPid, sig);
  } else if (handlersLeft != 0) {
    posix::takeDefaultAction(sig);
  }
  errno = saved;
}

// Stops the interpreter, then the program by the default action of SIGTSTP,
// as a shell stops a job; continued, the program takes SIGTSTP up again.
void onStop(int sig) {
  const int saved = errno;
  if (interpreterPid > 0) kill(interpreterPid, SIGTSTP);
  posix::putTerminalBack();  // the shell takes the terminal once the program stops
  struct sigaction mine{};
  sigaction(sig, nullptr, &mine);
  posix::takeDefaultAction(sig);  // returns once continued
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(sig, &mine, nullptr);
  errno = saved;
}

// Passes the signal on to the interpreter.
void onHandOn(int sig) {
  const int saved = errno;
  if (interpreterPid > 0) kill(interpreterPid, sig);
  errno = saved;
}

// The action that does `what` with its signal, with `mask` blocked.
struct sigaction actionFor(PauseAction what, const sigset_t& mask) {
  if (what == PauseAction::ignore) return posix::ignoring();
  struct sigaction action{};
  action.sa_handler = what == PauseAction::end    ? onEndingSignal
                      : what == PauseAction::stop ? onStop
                                                  : onHandOn;
  action.sa_mask = mask;
  return action;
}

}  // namespace

sigset_t caughtPauseSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const PauseSignal& s : pauseSignalTable()) {
    if (s.action != PauseAction::ignore) sigaddset(&set, s.number);
  }
  return set;
}

std::vector<ActionReplaced> catchPauseSignals() {
  keptSignal = 0;
  const sigset_t mask = caughtPauseSignals();
  std::vector<ActionReplaced> replaced;
  replaced.reserve(pauseSignalTable().size());
  for (const PauseSignal& s : pauseSignalTable()) {
    const struct sigaction action = actionFor(s.action, mask);
    struct sigaction before{};
    if (sigaction(s.number, &action, &before) != 0) continue;
    if (before.sa_handler == SIG_IGN && s.number != SIGCONT) {
      // Ignored again, as it was, for the interpreter to inherit.  Held
      // meanwhile, it reached no handler, and set ignored, it is discarded.
      // Set from what the call returned: under qemu-user the system holds
      // the emulator's own handler behind an ignored signal.
      sigaction(s.number, &before, nullptr);
      continue;
    }
    replaced.push_back({s.number, s.action, before});
  }
  return replaced;
}

void passSignalsTo(pid_t interpreter) { interpreterPid = interpreter; }

void releasePauseSignals(const std::vector<ActionReplaced>& replaced, Then then) {
  handlersLeft = then == Then::exit ? 1 : 0;
  for (const ActionReplaced& r : replaced) {
    const bool stays =
        then == Then::exit && r.action != PauseAction::ignore && r.before.sa_handler == SIG_DFL;
    if (!stays) sigaction(r.number, &r.before, nullptr);
  }
}

void endByKeptSignal() {
  if (keptSignal != 0) posix::takeDefaultAction(keptSignal);
}

}  // namespace platform
