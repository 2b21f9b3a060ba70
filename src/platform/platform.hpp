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
// returns its exit code, or -1 when no interpreter could be started.
// Standard output is flushed first.
//
// On Windows this is std::system.  Elsewhere the interpreter is started
// directly, with the arguments "/c" and `command` and never through a shell:
// first the program that COMSPEC names, then cmd.exe.  A name without a "/"
// is looked for, in this order, in the program's own folder (as `start`
// found it), in <own folder>/../libexec/apsolutna, in the libexec folder of
// the prefix the program was built for and in the absolute folders of PATH,
// never in the current folder; a name with a "/" is taken as the path it
// is.  Each
// candidate is checked before it is started: one that is missing, not a
// regular file or not runnable with the program's real ids is passed over,
// and so is one that posix_spawn fails to start.
// The interpreter runs with the real user and group ids, the rights of the
// program's caller: a program installed setuid or setgid still honours
// COMSPEC and PATH, which its caller sets, but gives its own rights to no
// interpreter.
// While waiting, SIGINT and SIGQUIT are ignored and SIGCHLD is blocked.  A
// signal that would end the program (SIGTERM, SIGHUP and the other
// catchable ones whose default action ends a process, but for those of its
// own faults) is sent on to the interpreter; once the interpreter has
// ended, the program ends by that signal.  SIGTSTP stops the interpreter
// and then the program, and SIGCONT continues both.  A signal the program
// was started ignoring stays ignored.  The interpreter starts with the
// signal handling and mask the program was started with, SIGPIPE and
// SIGXFSZ included (as `start` found them), and with the program's
// environment in which APSOLUTNA_PAUSE_PARENT is set to the program's
// process id (replacing any such entry), so that an interpreter that starts
// after the program is gone can tell; nothing else is handed to it (no further open file, no signal
// for the program's end).
// The terminal's settings on standard input are saved before the start.
// When the interpreter was ended by a signal, and when SIGTSTP stops the
// program, they are put back while the program's process group holds the
// terminal; once another group (the shell) holds it, they are left alone.
// An interpreter ended by signal N gives 128 + N.
// Afterwards the signal handling is the program's again.  With `then` as
// Then::exit the call is the caller's last act, and the system calls that
// would put back what it needs no more are saved: the handlers set where a
// signal's action was the default stay, and from the return on act as the
// default does (a signal that would end the program ends it, SIGTSTP stops
// it, SIGCONT continues it), but that a call under way when SIGCONT arrives
// may fail with EINTR.
int system(const char* command, const Start& start, Then then = Then::more);

}  // namespace platform

#endif  // PLATFORM_PLATFORM_HPP
