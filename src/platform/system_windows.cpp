// The platform layer on Windows: the system's own command call.
#include "platform/platform.hpp"

#include <cstdlib>
#include <iostream>

namespace platform {

// std::system finds the interpreter itself.
void findOwnFolder(const char* /*programName*/) {}

// A write to a closed pipe or past a size limit is an ordinary write error
// here already.
void ignoreWriteSignals() {}

// Console and pipe reads here wait already.
void makeInputBlocking() {}

// Windows' C runtime keeps a file's offset as its own reads left it.
void giveBackUnreadInput() {}

int system(const char* command, Then /*then*/) {
  std::cout.flush();
  return std::system(command);
}

}  // namespace platform
