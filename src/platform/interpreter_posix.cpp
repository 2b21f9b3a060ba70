// The pause's interpreter on POSIX systems, standing in for the command call
// that starts cmd.exe on Windows: its lookup (COMSPEC, then cmd.exe, from
// the program's own folder on), its start and the wait for its end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/pause_hints_posix.hpp"
#include "platform/pause_signals_posix.hpp"
#include "platform/platform.hpp"
#include "platform/terminal_posix.hpp"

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

// Adds the files to try for the interpreter `name`, in the order of the
// lookup; an empty or relative PATH entry is skipped, so that the current
// folder is never searched.
void addCandidates(const std::string& name, const std::string& ownFolder,
                   std::vector<std::string>& files) {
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

// The pipe that tells the interpreter of the program's end: the program
// holds its only write end, the interpreter its read end.
struct EndPipe {
  int read = -1;
  int write = -1;
};

// Descriptor `fd` moved above the standard ones, close-on-exec, where it
// took the place of one that was closed; -1 when it cannot be.
int aboveStandard(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// A new EndPipe, its write end close-on-exec from the start and its read
// end not, for the interpreter to inherit; {-1, -1} when none can be made.
// Where there is no pipe2, the flag is set by a second call: the program
// runs one thread, and starts no process between the two.
EndPipe makeEndPipe() {
  int fds[2];
#if defined(APSOLUTNA_HAVE_PIPE2)
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
#else
  if (pipe(fds) != 0) return {};
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  EndPipe end{aboveStandard(fds[0]), aboveStandard(fds[1])};
  if (end.read < 0 || end.write < 0 || fcntl(end.read, F_SETFD, 0) == -1) {
    if (end.read >= 0) close(end.read);
    if (end.write >= 0) close(end.write);
    return {};
  }
  return end;
}

// The value of posix::kPauseEndHint for the read end `fd`, or "" when it
// cannot be told.
std::string endHint(int fd) {
  struct stat info{};
  if (fd < 0 || fstat(fd, &info) != 0) return "";
  return std::to_string(fd) + ":" + std::to_string(static_cast<unsigned long long>(info.st_dev)) +
         ":" + std::to_string(static_cast<unsigned long long>(info.st_ino));
}

// Whether the environment entry `entry` sets the variable `name`.
bool sets(const char* entry, const char* name) {
  const std::size_t size = std::strlen(name);
  return std::strncmp(entry, name, size) == 0 && entry[size] == '=';
}

// The interpreter's environment: the program's, with the hints set to the
// program's process id and to the read end `endRead` (replacing any; the
// latter left out where there is no pipe).  `storage` holds the strings it
// points to.
std::vector<char*> interpreterEnvironment(int endRead, std::vector<std::string>& storage) {
  storage.push_back(std::string(posix::kPauseParentHint) + "=" + std::to_string(getpid()));
  const std::string end = endHint(endRead);
  if (!end.empty()) storage.push_back(std::string(posix::kPauseEndHint) + "=" + end);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!sets(*entry, posix::kPauseParentHint) && !sets(*entry, posix::kPauseEndHint)) {
      storage.emplace_back(*entry);
    }
  }
  std::vector<char*> pointers;
  pointers.reserve(storage.size() + 1);
  for (std::string& entry : storage) pointers.push_back(&entry[0]);
  pointers.push_back(nullptr);
  return pointers;
}

// The files to try for the interpreter: COMSPEC's, when it is set and not
// empty, then cmd.exe's.
std::vector<std::string> interpreterFiles(const std::string& ownFolder) {
  std::vector<std::string> files;
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') addCandidates(comspec, ownFolder, files);
  addCandidates("cmd.exe", ownFolder, files);
  return files;
}

// The signals the interpreter starts with at their default: each whose
// action the pause or the start replaced, but for those the program was
// started ignoring.
sigset_t startDefaults(const std::vector<ActionReplaced>& replaced, const Start& start) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const ActionReplaced& r : replaced) {
    if (r.before.sa_handler != SIG_IGN) sigaddset(&defaults, r.number);
  }
  for (const int number : start.setIgnored) sigaddset(&defaults, number);
  return defaults;
}

// Starts the first of `files` that can be run, with the arguments "/c" and
// `command`, the environment `env`, the real ids, the signal mask `mask`
// and `defaults` at their default handling; returns its process id, or -1
// when none could be started.
pid_t spawnFirst(const std::vector<std::string>& files, const char* command, char* const env[],
                 const sigset_t& defaults, const sigset_t& mask) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_RESETIDS | POSIX_SPAWN_SETSIGDEF |
                                                     POSIX_SPAWN_SETSIGMASK));
  pid_t pid = -1;
  for (const std::string& file : files) {
    if (!canRun(file)) continue;
    char* const argv[] = {const_cast<char*>(file.c_str()), const_cast<char*>("/c"),
                          const_cast<char*>(command), nullptr};
    if (posix_spawn(&pid, file.c_str(), nullptr, &attr, argv, env) == 0) break;
    pid = -1;
  }
  posix_spawnattr_destroy(&attr);
  return pid;
}

// The exit code of a finished child; a signal N counts as 128 + N.
int exitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for the interpreter `pid` to end, through any interrupted wait,
// with the signal mask `mask` and SIGCHLD held, and returns its exit code
// (-1 for no interpreter).  It is collected only with `held` held again, so
// that no handler sends to a process id that another process may have
// taken since.
int waitFor(pid_t pid, const sigset_t& mask, const sigset_t& held) {
  sigset_t waiting = mask;
  sigaddset(&waiting, SIGCHLD);
  sigprocmask(SIG_SETMASK, &waiting, nullptr);
  if (pid <= 0) return -1;
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == -1 && errno == EINTR) {
  }
  sigprocmask(SIG_BLOCK, &held, nullptr);
  passSignalsTo(0);
  int status = 0;
  pid_t done = -1;
  do {
    done = waitpid(pid, &status, 0);
  } while (done == -1 && errno == EINTR);
  if (done != pid) return -1;
  if (WIFSIGNALED(status)) posix::putTerminalBack();  // the interpreter could not
  return exitCode(status);
}

}  // namespace

int system(const char* command, const Start& start, Then then) {
  std::cout.flush();

  const std::vector<std::string> files = interpreterFiles(start.ownFolder);
  const EndPipe end = makeEndPipe();
  std::vector<std::string> envStorage;
  const std::vector<char*> env = interpreterEnvironment(end.read, envStorage);

  // The pause's signals caught, held until the interpreter's id is known,
  // and SIGCHLD held throughout: its end is collected here alone.
  posix::saveTerminal();
  sigset_t held = caughtPauseSignals();
  sigaddset(&held, SIGCHLD);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &held, &mask);
  const std::vector<ActionReplaced> replaced = catchPauseSignals();

  const pid_t pid = spawnFirst(files, command, env.data(), startDefaults(replaced, start), mask);
  if (end.read >= 0) close(end.read);  // the interpreter's alone now
  if (pid > 0) passSignalsTo(pid);
  const int result = waitFor(pid, mask, held);
  if (end.write >= 0) close(end.write);  // the pause is over

  releasePauseSignals(replaced, then);
  endByKeptSignal();
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  return result;
}

}  // namespace platform
