// Cases for platform::system: the signal handling it leaves to its caller,
// before more work and before the exit.  The interpreter is /bin/true.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace {

// Ends the process with status 3, to show that it ran.
extern "C" void exitThree(int /*sig*/) { _exit(3); }

void handle(int sig, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void (*handlerOf(int sig))(int) {
  struct sigaction action{};
  sigaction(sig, nullptr, &action);
  return action.sa_handler;
}

// Before the call: SIGUSR1 handled by the caller, SIGHUP ignored, the rest
// of the handed-on signals at their default.
void prepare() {
  ASSERT_EQ(setenv("COMSPEC", "/bin/true", 1), 0);
  handle(SIGUSR1, exitThree);
  handle(SIGHUP, SIG_IGN);
}

// Signals whose default action ends the process, which the wait hands on.
std::vector<int> endingSignals() {
  std::vector<int> signals = {SIGTERM, SIGALRM, SIGUSR2, SIGXCPU, SIGPROF};
#if defined(SIGRTMIN)
  signals.push_back(SIGRTMIN + 1);
#endif
  return signals;
}

TEST(PauseSignals, HandlingGivenBackBeforeMoreWork) {
  prepare();
  EXPECT_EQ(platform::system("PAUSE", platform::Start{}), 0);
  EXPECT_EQ(handlerOf(SIGUSR1), &exitThree);
  EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  for (const int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGCONT}) {
    EXPECT_EQ(handlerOf(sig), SIG_DFL) << strsignal(sig);
  }
  for (const int sig : endingSignals()) EXPECT_EQ(handlerOf(sig), SIG_DFL) << strsignal(sig);
  handle(SIGUSR1, SIG_DFL);
  handle(SIGHUP, SIG_DFL);
}

// The handlers left before the exit act as the actions they replaced.
TEST(PauseSignals, BeforeTheExitEachSignalActsAsBefore) {
  for (const int sig : endingSignals()) {
    EXPECT_EXIT(
        {
          prepare();
          platform::system("PAUSE", platform::Start{}, platform::Then::exit);
          raise(sig);
          _exit(0);
        },
        testing::KilledBySignal(sig), "")
        << strsignal(sig);
  }
  EXPECT_EXIT(
      {
        prepare();
        platform::system("PAUSE", platform::Start{}, platform::Then::exit);
        raise(SIGUSR1);
        _exit(0);
      },
      testing::ExitedWithCode(3), "")
      << "the caller's own handler";
  EXPECT_EXIT(
      {
        prepare();
        platform::system("PAUSE", platform::Start{}, platform::Then::exit);
        raise(SIGHUP);
        raise(SIGINT);
        _exit(0);
      },
      testing::KilledBySignal(SIGINT), "")
      << "SIGHUP ignored as before, SIGINT at its default again";
}

}  // namespace
