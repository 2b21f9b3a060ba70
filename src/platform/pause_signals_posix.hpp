// The pause's signals on POSIX systems, for system() in
// interpreter_posix.cpp: one table of what the pause does with each signal
// (pause_signals_posix.cpp), and the handlers that do it.  What the caller
// sees is in platform.hpp.
#ifndef PLATFORM_PAUSE_SIGNALS_POSIX_HPP
#define PLATFORM_PAUSE_SIGNALS_POSIX_HPP

#include <signal.h>
#include <sys/types.h>

#include <vector>

#include "platform/platform.hpp"

namespace platform {

// What the pause does with a signal while the interpreter runs.
enum class PauseAction : unsigned char {
  end,     // hands it on, and ends the program by it once the interpreter has
  stop,    // stops the interpreter, then the program
  handOn,  // hands it on and no more: SIGCONT continues the interpreter along
  ignore,  // ignores it: the keyboard's interrupt and quit are the interpreter's
};

// The signals of the table that a handler catches: all but the ignored.
sigset_t caughtPauseSignals();

// A signal whose action the pause replaced, and its action before.
struct ActionReplaced {
  int number;
  PauseAction action;
  struct sigaction before;
};

// Sets the pause's action of each signal of the table, each handler with
// the caught ones blocked; a signal that the program was started ignoring
// stays ignored, but for SIGCONT, which continues the program all the same.
// Call it with the caught signals held; it forgets any ending signal kept
// before.  Returns the actions it replaced.
std::vector<ActionReplaced> catchPauseSignals();

// Names the interpreter that the handlers pass signals on to, or 0 for
// none.  Set it with the caught signals held.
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
