// The program's standard input on Windows: nothing to give back.
#include "platform/platform.hpp"

namespace platform {

// Windows' C runtime keeps a file's offset as its own reads left it.
void giveBackUnreadInput() {}

}  // namespace platform
