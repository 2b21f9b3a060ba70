// The signals passed on to the interpreter during the pause on POSIX
// systems: one that would end the program goes to the interpreter and ends
// the program once the interpreter has ended, SIGTSTP and SIGCONT stop and
// continue both.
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

// While the interpreter runs: its process id, or 0 when there is none that
// a signal may be sent to, and the first signal that would have ended the
// program.  The signal handlers read and set them.
volatile std::sig_atomic_t interpreterPid = 0;
volatile std::sig_atomic_t keptSignal = 0;

// Whether the handlers stay in place after the last pause, where they act
// as the default actions do.
volatile std::sig_atomic_t handlersLeft = 0;

// The signals that would end the program and are passed on: not its own
// faults, nor the keyboard's SIGINT and SIGQUIT, which the interpreter
// takes, nor SIGPIPE and SIGXFSZ, which the program ignores.
std::vector<int> endingSignalsPassedOn() {
  std::vector<int> signals;
  posix::forEachEndingSignal([&signals](int number, posix::Cause cause) {
    if (cause == posix::Cause::other) signals.push_back(number);
  });
  return signals;
}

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

// Continues the interpreter with the program.
void onContinue(int /*sig*/) {
  const int saved = errno;
  if (interpreterPid > 0) kill(interpreterPid, SIGCONT);
  errno = saved;
}

}  // namespace

sigset_t pauseSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : endingSignalsPassedOn()) sigaddset(&set, sig);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

std::vector<ActionReplaced> catchPauseSignals(const sigset_t& pauseSet) {
  keptSignal = 0;
  std::vector<int> signals = endingSignalsPassedOn();
  signals.push_back(SIGTSTP);
  signals.push_back(SIGCONT);
  std::vector<ActionReplaced> replaced;
  replaced.reserve(signals.size());
  for (const int sig : signals) {
    struct sigaction action{};
    action.sa_handler = sig == SIGTSTP ? onStop : sig == SIGCONT ? onContinue : onEndingSignal;
    action.sa_mask = pauseSet;
    struct sigaction before{};
    if (sigaction(sig, &action, &before) != 0) continue;
    if (before.sa_handler == SIG_IGN && sig != SIGCONT) {
      // Ignored again, as it was, for the interpreter to inherit.  Held
      // meanwhile, it reached no handler, and set ignored, it is discarded.
      // Set from what the call returned: under qemu-user the system holds
      // the emulator's own handler behind an ignored signal.
      sigaction(sig, &before, nullptr);
      continue;
    }
    replaced.push_back({sig, before});
  }
  return replaced;
}

void passSignalsTo(pid_t interpreter) { interpreterPid = interpreter; }

void releasePauseSignals(const std::vector<ActionReplaced>& replaced, Then then) {
  handlersLeft = then == Then::exit ? 1 : 0;
  for (const ActionReplaced& r : replaced) {
    const bool putBack = then == Then::more || r.before.sa_handler != SIG_DFL;
    if (putBack) sigaction(r.number, &r.before, nullptr);
  }
}

void endByKeptSignal() {
  if (keptSignal != 0) posix::takeDefaultAction(keptSignal);
}

}  // namespace platform
