// The signals passed on to the interpreter during the pause on POSIX
// systems (pause_signals_posix.cpp), for the interpreter's start and wait
// in interpreter_posix.cpp.
#ifndef PLATFORM_PAUSE_SIGNALS_POSIX_HPP
#define PLATFORM_PAUSE_SIGNALS_POSIX_HPP

#include <signal.h>
#include <sys/types.h>

#include <vector>

#include "platform/platform.hpp"

namespace platform {

// The signals that catchPauseSignals() may catch: each that would end the
// program but for its faults, the keyboard's and the write signals, and
// SIGTSTP and SIGCONT.
sigset_t pauseSignals();

// A signal caught for the pause, and its action before.
struct ActionReplaced {
  int number;
  struct sigaction before;
};

// Catches the pause's signals, each with all of `pauseSet` blocked in its
// handler, for each that the program was not started ignoring: a signal
// that would end the program is passed on to the interpreter and kept for
// the program's end, SIGTSTP stops the interpreter and then the program,
// SIGCONT continues the interpreter.  Call it with `pauseSet` held; it
// forgets any ending signal kept before.  Returns what it replaced.
std::vector<ActionReplaced> catchPauseSignals(const sigset_t& pauseSet);

// Names the interpreter that the handlers pass signals on to, or 0 for
// none.  Set it with the pause's signals held.
void passSignalsTo(pid_t interpreter);

// Puts back the actions that catchPauseSignals() replaced.  With `then` as
// Then::exit, a handler that replaced a default action stays, and from now
// on acts as that action does.
void releasePauseSignals(const std::vector<ActionReplaced>& replaced, Then then);

// Ends the program by the first signal that would have ended it during the
// pause, if one came; else returns.
void endByKeptSignal();

}  // namespace platform

#endif  // PLATFORM_PAUSE_SIGNALS_POSIX_HPP
