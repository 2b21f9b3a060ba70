// The settings of the terminal on standard input, saved before a change and
// put back afterwards: the same for the program's pause and for cmd.exe.
// Plain system calls, so that cmd.exe links it without iostreams.
#ifndef PLATFORM_TERMINAL_POSIX_HPP
#define PLATFORM_TERMINAL_POSIX_HPP

#include <termios.h>

namespace platform {
namespace posix {

// Saves the settings of the terminal on standard input and returns true;
// where standard input is no terminal, returns false with nothing saved.
// Call it before any handler that puts them back can run.
bool saveTerminal();

// The settings saved last.
const termios& savedTerminal();

// Puts the saved settings back, if any, while this process group holds the
// terminal (or it is not this process's controlling one); once another
// group (the shell) holds it, the settings are that one's and stay.  The
// system checks again as it makes the change: should the shell take the
// terminal in between, the change fails instead of stopping this process or
// writing over the shell's settings.  Safe in a signal handler; errno and
// the handling of SIGTTOU are as before.
void putTerminalBack();

}  // namespace posix
}  // namespace platform

#endif  // PLATFORM_TERMINAL_POSIX_HPP
