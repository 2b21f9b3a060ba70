// Windows' command call for the pause: the system's own.
#include <cstdlib>
#include <iostream>

#include "platform/platform.hpp"

namespace platform {

// std::system finds the interpreter itself.
int system(const char* command, const Start& /*start*/, Then /*then*/) {
  std::cout.flush();
  return std::system(command);
}

}  // namespace platform
