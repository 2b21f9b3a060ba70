// The signal and terminal knowledge that the program and its cmd.exe share on
// POSIX systems: which signals end or stop a process by default and why
// they come,
// taking a signal's default action now, a blocking standard input and who
// holds the terminal.  Header-only and plain system calls, so that cmd.exe
// includes it without linking the platform layer or iostreams.
#ifndef PLATFORM_SIGNALS_POSIX_HPP
#define PLATFORM_SIGNALS_POSIX_HPP

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace platform {
namespace posix {

// Where a signal whose default action ends a process comes from.
enum class Cause : unsigned char {
  fault,     // a fault of the process's own
  keyboard,  // the terminal's interrupt and quit keys
  output,    // a write to a closed pipe or past the file-size limit
  other,     // anything else: another process, a timer, the system
};

struct EndingSignal {
  int number;
  Cause cause;
};

// The catchable signals whose default action ends a process, as far as the
// system has them, but for the real-time ones (see forEachEndingSignal).
// SIGIO (also named SIGPOLL) and SIGPWR end a process only on Linux:
// elsewhere their default action is to ignore them, where they exist.
constexpr EndingSignal kEndingSignals[] = {
    {SIGHUP, Cause::other},    {SIGTERM, Cause::other},    {SIGALRM, Cause::other},
    {SIGUSR1, Cause::other},   {SIGUSR2, Cause::other},    {SIGVTALRM, Cause::other},
    {SIGPROF, Cause::other},   {SIGXCPU, Cause::other},
#if defined(__linux__)
    {SIGIO, Cause::other},     {SIGPWR, Cause::other},
#endif
    {SIGINT, Cause::keyboard}, {SIGQUIT, Cause::keyboard}, {SIGPIPE, Cause::output},
    {SIGXFSZ, Cause::output},  {SIGSEGV, Cause::fault},    {SIGBUS, Cause::fault},
    {SIGFPE, Cause::fault},    {SIGILL, Cause::fault},     {SIGTRAP, Cause::fault},
    {SIGSYS, Cause::fault},    {SIGABRT, Cause::fault},
#if defined(SIGEMT)
    {SIGEMT, Cause::fault},
#endif
#if defined(SIGSTKFLT)
    {SIGSTKFLT, Cause::fault},
#endif
};

// Calls `visit(number, cause)` for each signal whose default action ends a
// process: those of kEndingSignals, then the real-time ones.
template <typename Visit>
void forEachEndingSignal(Visit visit) {
  for (const EndingSignal& s : kEndingSignals) visit(s.number, s.cause);
#if defined(SIGRTMIN)
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) visit(number, Cause::other);
#endif
}

// What a job-control signal does by default, and where it comes from.
enum class Job : unsigned char {
  suspend,     // stops: the suspend key, or a stop sent to the job
  readBehind,  // stops: a read from the terminal by a group behind
  resume,      // continues a stopped process
};

struct JobSignal {
  int number;
  Job job;
};

// The catchable job-control signals that the pause and cmd.exe act on.
// SIGTTOU, which a change of the terminal from behind meets, is handled
// around each such change.
constexpr JobSignal kJobSignals[] = {
    {SIGTSTP, Job::suspend},
    {SIGTTIN, Job::readBehind},
    {SIGCONT, Job::resume},
};

// Takes the default action of signal `number` now: ends the process, or
// stops it and returns once it is continued, with `number` open.  Called
// from its handler, with it blocked: raised while blocked, it merges with
// one sent meanwhile (a stop of the whole job reaches a process twice), and
// acts once.
inline void takeDefaultAction(int number) {
  struct sigaction byDefault{};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(number, &byDefault, nullptr);
  raise(number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// The action that ignores a signal.
inline struct sigaction ignoring() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return ignore;
}

// Clears O_NONBLOCK on standard input, so that a read waits for its byte.
// The setting belongs to the open input, shared with whoever reads it next.
inline void makeInputBlocking() {
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags != -1 && (flags & O_NONBLOCK) != 0) fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK);
}

// Whether this process group holds the terminal on standard input, or the
// terminal is not this process's controlling one (no job control on it).
// Safe in a signal handler.
inline bool inFront() {
  const pid_t group = getpgrp();
  const pid_t front = tcgetpgrp(STDIN_FILENO);
  return front == -1 || front == group;
}

}  // namespace posix
}  // namespace platform

#endif  // PLATFORM_SIGNALS_POSIX_HPP
