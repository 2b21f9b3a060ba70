// The environment variables by which the program tells its cmd.exe what the
// pause is for, written once for both.  Header-only, so that cmd.exe
// includes it without linking the platform layer.
#ifndef PLATFORM_PAUSE_HINTS_POSIX_HPP
#define PLATFORM_PAUSE_HINTS_POSIX_HPP

namespace platform {
namespace posix {

// The read end of a pipe whose only write end the program holds, as
// "<descriptor>:<device>:<inode>" in decimal digits (the descriptor's
// number and the pipe's st_dev and st_ino): the system closes the write end
// however the program ends, and the read end then tells end of file.
constexpr char kPauseEndHint[] = "APSOLUTNA_PAUSE_END";

// The program's process id in decimal digits: what is left to watch where
// the pipe did not arrive (a process in between closed it).
constexpr char kPauseParentHint[] = "APSOLUTNA_PAUSE_PARENT";

}  // namespace posix
}  // namespace platform

#endif  // PLATFORM_PAUSE_HINTS_POSIX_HPP
