// platform: what the program needs from the operating system beyond the
// standard streams.
#ifndef PLATFORM_PLATFORM_HPP
#define PLATFORM_PLATFORM_HPP

#include <string>
#include <vector>

namespace platform {

// What the program found at start that the pause needs: where to look for
// the interpreter, and the signal handling to start it with.
struct Start {
  // The folder of the running program with its trailing "/", or "" when it
  // is not known (and on Windows, where std::system finds the interpreter).
  std::string ownFolder;
  // The signals that start-up set ignored where the program was not started
  // ignoring them (SIGPIPE, SIGXFSZ): the interpreter starts with their
  // default handling.
  std::vector<int> setIgnored;
};

// Sets up the program's process at start and returns what it found.  Call
// it once, first, before anything is read or written and before anything
// changes the current folder.  In this order:
// - a write to a closed pipe (SIGPIPE) or past the file-size limit
//   (SIGXFSZ) becomes an ordinary write error, recorded in the stream state,
//   instead of a signal that ends the program;
// - standard input, when another program has left it non-blocking, is made
//   blocking, so that a read waits for input instead of failing at once as
//   if the input had ended (the setting belongs to the open input, so it
//   stays for whoever reads it next);
// - the folder of the running program is found, where system() looks for
//   its interpreter: by the system's own means where there is one (/proc on
//   Linux, the loader on macOS, sysctl on FreeBSD); else, on Linux, from the
//   path the program was started by, which the system passes at start
//   (AT_EXECFN); else from `programName` (argv[0]) when it holds a "/".
//   Links and relative parts are resolved.
// On Windows nothing needs setting up, and the Start is empty.
Start startUp(const char* programName);

// Gives back to a regular file on standard input what the stream buffer of
// std::cin read past the characters taken from it: the file offset is set
// to just after the last character taken, so that the pause and whoever
// reads the file next start there.  On a pipe, a terminal or a device, or
// where the position cannot be told, nothing changes; on Windows neither.
// Call it once the program has taken the last character it reads.
//
//   "1\n2\n" on a file, 1 read -> the offset is 1, before the "\n"
//   "1\n2\n" on a pipe, 1 read -> what the buffer holds is gone
void giveBackUnreadInput();

// What the caller does once system() returns: more work, or nothing but
// its exit.
enum class Then : unsigned char { more, exit };

// Hands `command` to the command interpreter, waits until it ends and
// returns its exit code (128 + N for an interpreter ended by signal N), or
// -1 when no interpreter could be started.  Standard output is flushed
// first.  On Windows this is std::system; elsewhere:
//
// Lookup.  The interpreter is started directly, with the arguments "/c"
// and `command`, never through a shell: first the program that COMSPEC
// names, then cmd.exe.  A name with a "/" is the path it is; a bare name is
// looked for in the program's own folder (as startUp found it), in
// <own folder>/../libexec/apsolutna, in the libexec folder of the prefix
// the program was built for, then in the absolute folders of PATH.  A
// candidate that is missing, not a regular file, not runnable with the
// real ids, or that posix_spawn fails to start is passed over.
//   COMSPEC=/opt/p/pause        -> /opt/p/pause /c PAUSE, else cmd.exe
//   COMSPEC unset, PATH=.:/bin  -> <own folder>/cmd.exe ... /bin/cmd.exe,
//                                  never ./cmd.exe
//
// Rights.  The interpreter runs with the real user and group ids, the
// caller's: a program installed setuid or setgid honours COMSPEC and PATH,
// which its caller sets, but gives its own rights to no interpreter.  It
// gets the program's environment with the hints of pause_hints_posix.hpp
// set (replacing any), and the read end of a pipe whose only write end the
// program holds until the call returns: its end tells the interpreter of
// the program's end, however that comes.
//
// Signals.  While the interpreter runs, SIGINT and SIGQUIT are ignored and
// SIGCHLD is held.  A catchable signal whose default action ends a process
// (but for the program's own faults and SIGPIPE and SIGXFSZ) goes on to
// the interpreter, and the program ends by it once the interpreter has
// ended; SIGTSTP stops the interpreter and then the program, SIGCONT
// continues both.  A signal the program was started ignoring stays
// ignored.  The interpreter starts with the signal handling and mask the
// program was started with, SIGPIPE and SIGXFSZ as startUp found them.
//   SIGTERM to the program -> the interpreter gets it; once it has ended,
//                             the program ends by SIGTERM
//   Ctrl+C at the pause    -> the interpreter's; the program waits on
//   SIGTSTP, then SIGCONT  -> both stop, then both wait again
//
// Terminal.  The settings of the terminal on standard input are saved
// before the start.  When the interpreter was ended by a signal, and when
// SIGTSTP stops the program, they are put back while the program's process
// group holds the terminal; once another group (the shell) holds it, they
// are that one's and stay, and should the shell take it meanwhile, the
// change fails instead of stopping the program.
//   the interpreter killed at the pause -> the settings before the pause
//   the program stopped by SIGTSTP      -> the same, then the shell's
//
// Then::exit.  Afterwards the signal handling is the program's again.  With
// `then` as Then::exit the call is the caller's last act, and the calls
// that would put back what it needs no more are saved: a handler set where
// the action was the default stays, and from the return on acts as the
// default does (a signal that would end the program ends it, SIGTSTP stops
// it, SIGCONT continues it), but that a call under way when SIGCONT arrives
// may fail with EINTR.
//   Then::exit, then SIGHUP -> the program ends by SIGHUP
int system(const char* command, const Start& start, Then then = Then::more);

}  // namespace platform

#endif  // PLATFORM_PLATFORM_HPP
