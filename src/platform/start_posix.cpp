// The start-up of the program's process on POSIX systems: write signals
// made write errors, a blocking standard input, the program's own folder;
// what it finds is the Start that the pause is handed.
#include <signal.h>

#include "platform/own_folder_posix.hpp"
#include "platform/platform.hpp"
#include "platform/signals_posix.hpp"

namespace platform {
namespace {

// Ignores signal `number`; whether it was ignored already.
bool ignore(int number) {
  const struct sigaction ignore = posix::ignoring();
  struct sigaction old{};
  sigaction(number, &ignore, &old);
  return old.sa_handler == SIG_IGN;
}

}  // namespace

Start startUp(const char* programName) {
  Start start;
  posix::forEachEndingSignal([&start](int number, posix::Cause cause) {
    if (cause == posix::Cause::output && !ignore(number)) start.setIgnored.push_back(number);
  });
  posix::makeInputBlocking();
  start.ownFolder = findOwnFolder(programName);
  return start;
}

}  // namespace platform
