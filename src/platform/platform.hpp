// platform: what the program needs from the operating system beyond the
// standard streams.
#ifndef PLATFORM_PLATFORM_HPP
#define PLATFORM_PLATFORM_HPP

namespace platform {

// Finds the folder of the running program, where system() looks for its
// interpreter: by the system's own means where there is one (/proc on Linux,
// the loader on macOS, sysctl on FreeBSD); else, on Linux, from the path the
// program was started by, which the system passes at start (AT_EXECFN);
// else from `programName` (argv[0]) when it holds a "/".  Links and
// relative parts are resolved.  Call it once at start, before anything
// changes the current folder.
void findOwnFolder(const char* programName);

// Makes a write to a closed pipe (SIGPIPE) or past the file-size limit
// (SIGXFSZ) an ordinary write error, recorded in the stream state, instead
// of a signal that ends the program.  Call it once at start, before
// anything is written.
void ignoreWriteSignals();

// Makes standard input blocking when another program has left it
// non-blocking, so that a read waits for input instead of failing at once
// as if the input had ended.  The setting belongs to the open input, so it
// stays for whoever reads it next.  Call it once at start, before anything
// is read.
void makeInputBlocking();

// Hands `command` to the command interpreter, waits until it ends and
// returns its exit code, or -1 when no interpreter could be started.
// Standard output is flushed first.
//
// On Windows this is std::system.  Elsewhere the interpreter is started
// directly, with the arguments "/c" and `command` and never through a shell:
// first the program that COMSPEC names, then cmd.exe.  A name without a "/"
// is looked for, in this order, in the program's own folder, in
// <own folder>/../libexec/apsolutna, in the libexec folder of the prefix the
// program was built for and in the absolute folders of PATH, never in the
// current folder; a name with a "/" is taken as the path it is.  Each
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
// SIGXFSZ included, and with the program's environment in which
// APSOLUTNA_PAUSE_PARENT is set to the program's process id (replacing any
// such entry), so that an interpreter that starts after the program is gone
// can tell; nothing else is handed to it (no further open file, no signal
// for the program's end).
// The terminal's settings on standard input are saved before the start.
// When the interpreter was ended by a signal, and when SIGTSTP stops the
// program, they are put back while the program's process group holds the
// terminal; once another group (the shell) holds it, they are left alone.
// An interpreter ended by signal N gives 128 + N.
int system(const char* command);

}  // namespace platform

#endif  // PLATFORM_PLATFORM_HPP
