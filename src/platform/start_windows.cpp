// The start-up of the program's process on Windows: nothing to set up, as
// std::system finds the interpreter itself, a write to a closed pipe or
// past a size limit is an ordinary write error here already, and console
// and pipe reads here wait already.
#include "platform/platform.hpp"

namespace platform {

Start startUp(const char* /*programName*/) { return {}; }

}  // namespace platform
