// The platform layer on POSIX systems: the command call, standing in for the
// one that starts cmd.exe on Windows.
#include "platform/platform.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#elif defined(__FreeBSD__)
#include <sys/sysctl.h>
#elif defined(__linux__)
#include <sys/auxv.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

// The installed interpreter's folder relative to the program's, and where
// it is installed; the build sets both from the install layout.
#ifndef APSOLUTNA_LIBEXEC_FROM_BIN
#define APSOLUTNA_LIBEXEC_FROM_BIN "../libexec/apsolutna/"
#endif
#ifndef APSOLUTNA_INSTALLED_LIBEXEC
#define APSOLUTNA_INSTALLED_LIBEXEC "/usr/local/libexec/apsolutna/"
#endif

namespace platform {
namespace {

// Whether the program was started with SIGPIPE and SIGXFSZ ignored; the
// interpreter gets the handling the program was started with, not the
// program's own.
bool pipeIgnoredAtStart = false;
bool sizeIgnoredAtStart = false;

// The folder of the running program with its trailing "/", or "" when it
// is not known; set once at start.
std::string ownFolder;

// The running program's file as the system names it, or "" where the
// system does not tell.
std::string systemPath() {
#if defined(__APPLE__)
  char path[PATH_MAX];
  std::uint32_t size = sizeof path;
  return _NSGetExecutablePath(path, &size) == 0 ? path : "";
#elif defined(__FreeBSD__)
  const int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
  char path[PATH_MAX];
  std::size_t size = sizeof path;
  return sysctl(name, 4, path, &size, nullptr, 0) == 0 ? path : "";
#else
  return "/proc/self/exe";  // a link to it, where /proc is mounted
#endif
}

// The path the program's file was started by, as the system passed it to
// the program at start (AT_EXECFN, Linux), or "" where it does not.  Unlike
// argv[0], the starting program cannot set it apart from the file.
std::string startedPath() {
#if defined(__linux__) && defined(AT_EXECFN)
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the value is the string's address
  const char* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return path != nullptr ? path : "";
#else
  return {};
#endif
}

// The folder of `file` with its trailing "/", links and relative parts
// resolved (so an installed program finds its own libexec folder), or ""
// when `file` cannot be resolved.
std::string folderOf(const std::string& file) {
  char* real = realpath(file.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string folder = real;
  std::free(real);
  return folder.substr(0, folder.rfind('/') + 1);
}

// The files to try for the interpreter `name`, in order: a path as it is;
// a bare name in the program's own folder, its libexec folder, the folder
// it is installed in, then PATH.  Empty and relative PATH entries are
// skipped: the current folder is never searched.
void addCandidates(const std::string& name, std::vector<std::string>& files) {
  if (name.find('/') != std::string::npos) {
    files.push_back(name);
    return;
  }
  if (!ownFolder.empty()) {
    files.push_back(ownFolder + name);
    files.push_back(ownFolder + APSOLUTNA_LIBEXEC_FROM_BIN + name);
  }
  files.push_back(APSOLUTNA_INSTALLED_LIBEXEC + name);
  const char* path = std::getenv("PATH");
  if (path == nullptr) return;
  const std::string entries = path;
  std::size_t begin = 0;
  while (begin <= entries.size()) {
    std::size_t end = entries.find(':', begin);
    if (end == std::string::npos) end = entries.size();
    if (end > begin && entries[begin] == '/') {
      files.push_back(entries.substr(begin, end - begin) + "/" + name);
    }
    begin = end + 1;
  }
}

// Whether `file` is a regular file that the interpreter, which runs with
// the program's real ids, may run: access() checks with the real ids.
// Checked before the start, as posix_spawn may report a file it cannot
// start either as an error or as a child that exits with 127.
bool canRun(const std::string& file) {
  struct stat info{};
  return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(file.c_str(), X_OK) == 0;
}

// Starts the first of `files` that can be run, with the arguments "/c" and
// `command`; returns its process id, or -1 when none could be started.
pid_t start(const std::vector<std::string>& files, const char* command,
            const posix_spawnattr_t& attr) {
  for (const std::string& file : files) {
    if (!canRun(file)) continue;
    char* const argv[] = {const_cast<char*>(file.c_str()), const_cast<char*>("/c"),
                          const_cast<char*>(command), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, file.c_str(), nullptr, &attr, argv, environ) == 0) {
      return pid;
    }
  }
  return -1;
}

// The action that ignores a signal.
struct sigaction ignoring() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return ignore;
}

// The exit code of a finished child; a signal N counts as 128 + N.
int exitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// While the interpreter runs: its process id, or 0 when there is none that
// a signal may be sent to, and the first signal that would have ended the
// program.  The signal handlers read and set them.
volatile std::sig_atomic_t interpreter = 0;
volatile std::sig_atomic_t endingSignal = 0;

// The catchable signals whose default action ends the process, but for
// those that report a fault of the program's own (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGEMT, SIGSTKFLT), the keyboard's
// SIGINT and SIGQUIT, and SIGPIPE and SIGXFSZ, which the program ignores.
std::vector<int> endingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGTERM,   SIGALRM, SIGUSR1,
                              SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};
#if defined(__linux__)
  // Elsewhere their default action is to ignore them, where they exist.
  signals.push_back(SIGIO);  // also named SIGPOLL
  signals.push_back(SIGPWR);
#endif
#if defined(SIGRTMIN)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
  return signals;
}

// Hands a signal that would end the program on to the interpreter, and
// keeps it for the program's own end once the interpreter has ended.
void handOn(int sig) {
  const int saved = errno;
  if (endingSignal == 0) endingSignal = sig;
  if (interpreter > 0) kill(interpreter, sig);
  errno = saved;
}

// Stops the interpreter, then the program by the default action of SIGTSTP,
// as a shell stops a job; continued, the program takes SIGTSTP up again.
void stopWithInterpreter(int /*sig*/) {
  const int saved = errno;
  if (interpreter > 0) kill(interpreter, SIGTSTP);
  struct sigaction stop{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine{};
  sigaction(SIGTSTP, &stop, &mine);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // returns once continued
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  errno = saved;
}

// Continues the interpreter with the program.
void continueInterpreter(int /*sig*/) {
  const int saved = errno;
  if (interpreter > 0) kill(interpreter, SIGCONT);
  errno = saved;
}

// A signal's handling while the interpreter runs, and what it was before.
struct HandedOn {
  int sig;
  struct sigaction old;
};

// Sets the handlers that hand signals on to the interpreter: for each
// ending signal and SIGTSTP that the program was not started ignoring, and
// for SIGCONT.  Returns what they replaced.  Each handler runs with all of
// them blocked.
std::vector<HandedOn> handOnSignals(const sigset_t& handled) {
  std::vector<int> signals = endingSignals();
  signals.push_back(SIGTSTP);
  std::vector<HandedOn> replaced;
  for (const int sig : signals) {
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if (old.sa_handler == SIG_IGN) {
      // Ignored again, for the interpreter to inherit: under qemu-user the
      // system holds the emulator's own handler behind an ignored signal.
      sigaction(sig, &old, nullptr);
      continue;
    }
    struct sigaction action{};
    action.sa_handler = sig == SIGTSTP ? stopWithInterpreter : handOn;
    action.sa_mask = handled;
    if (sigaction(sig, &action, nullptr) == 0) replaced.push_back({sig, old});
  }
  struct sigaction action{};
  action.sa_handler = continueInterpreter;
  action.sa_mask = handled;
  struct sigaction old{};
  if (sigaction(SIGCONT, &action, &old) == 0) replaced.push_back({SIGCONT, old});
  return replaced;
}

// The signals that handOnSignals may take.
sigset_t handedOnSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : endingSignals()) sigaddset(&set, sig);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

// Ends the program by `sig`, as its default action does.
void endBy(int sig) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

}  // namespace

void findOwnFolder(const char* programName) {
  ownFolder = folderOf(systemPath());
  if (ownFolder.empty()) ownFolder = folderOf(startedPath());
  if (ownFolder.empty() && programName != nullptr && std::strchr(programName, '/') != nullptr) {
    ownFolder = folderOf(programName);
  }
}

void ignoreWriteSignals() {
  const struct sigaction ignore = ignoring();
  struct sigaction old{};
  sigaction(SIGPIPE, &ignore, &old);
  pipeIgnoredAtStart = old.sa_handler == SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  sizeIgnoredAtStart = old.sa_handler == SIG_IGN;
}

void makeInputBlocking() {
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags != -1 && (flags & O_NONBLOCK) != 0) {
    fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK);
  }
}

int system(const char* command) {
  std::cout.flush();

  // COMSPEC first, when it is set and not empty; then cmd.exe.
  std::vector<std::string> files;
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') addCandidates(comspec, files);
  addCandidates("cmd.exe", files);

  // While the interpreter runs, the keyboard's interrupt and quit are its
  // business, and its end is collected here alone.
  const struct sigaction ignore = ignoring();
  struct sigaction oldInt{};
  struct sigaction oldQuit{};
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  // Signals that would end or stop the program go to the interpreter first.
  // They are held until its process id is known, and SIGCHLD throughout.
  const sigset_t handled = handedOnSet();
  sigset_t held = handled;
  sigaddset(&held, SIGCHLD);
  sigset_t oldMask;
  sigprocmask(SIG_BLOCK, &held, &oldMask);
  endingSignal = 0;
  const std::vector<HandedOn> handedOn = handOnSignals(handled);

  // The interpreter starts with the caller's rights (the real user and
  // group ids, also in a program installed setuid or setgid), with the
  // program's signal mask, and with default handling for each signal
  // ignored or caught here that was not ignored at start.
  sigset_t defaults;
  sigemptyset(&defaults);
  if (oldInt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (oldQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  if (!pipeIgnoredAtStart) sigaddset(&defaults, SIGPIPE);
  if (!sizeIgnoredAtStart) sigaddset(&defaults, SIGXFSZ);
  for (const HandedOn& h : handedOn) {
    if (h.old.sa_handler != SIG_IGN) sigaddset(&defaults, h.sig);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &oldMask);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_RESETIDS | POSIX_SPAWN_SETSIGDEF |
                                                     POSIX_SPAWN_SETSIGMASK));
  const pid_t pid = start(files, command, attr);
  posix_spawnattr_destroy(&attr);
  if (pid > 0) interpreter = pid;
  sigset_t waiting = oldMask;
  sigaddset(&waiting, SIGCHLD);
  sigprocmask(SIG_SETMASK, &waiting, nullptr);

  // Wait for its end, through any interrupted wait.  It is collected only
  // with the handlers held, so that they never send to a process id that
  // another process may have taken since.
  int result = -1;
  if (pid > 0) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == -1 &&
           errno == EINTR) {
    }
    sigprocmask(SIG_BLOCK, &held, nullptr);
    interpreter = 0;
    int status = 0;
    pid_t done = -1;
    do {
      done = waitpid(pid, &status, 0);
    } while (done == -1 && errno == EINTR);
    if (done == pid) result = exitCode(status);
  }

  for (const HandedOn& h : handedOn) sigaction(h.sig, &h.old, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  // A signal that would have ended the program ends it now.
  if (endingSignal != 0) endBy(endingSignal);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  return result;
}

}  // namespace platform
