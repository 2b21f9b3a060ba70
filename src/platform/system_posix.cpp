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
#endif

#include <cerrno>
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

// Whether the program was started with SIGPIPE ignored; the interpreter
// gets the handling the program was started with, not the program's own.
bool pipeIgnoredAtStart = false;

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

// Whether `file` is a regular file that this process, with its effective
// ids, may run.  Checked before the start, as posix_spawn may report a file
// it cannot start either as an error or as a child that exits with 127.
bool canRun(const std::string& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) == 0;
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
  struct sigaction ignore {};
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

}  // namespace

void findOwnFolder(const char* programName) {
  ownFolder = folderOf(systemPath());
  if (ownFolder.empty() && programName != nullptr && std::strchr(programName, '/') != nullptr) {
    ownFolder = folderOf(programName);
  }
}

void ignoreBrokenPipe() {
  const struct sigaction ignore = ignoring();
  struct sigaction old {};
  sigaction(SIGPIPE, &ignore, &old);
  pipeIgnoredAtStart = old.sa_handler == SIG_IGN;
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
  struct sigaction oldInt {};
  struct sigaction oldQuit {};
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  sigset_t childSignal;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  sigset_t oldMask;
  sigprocmask(SIG_BLOCK, &childSignal, &oldMask);

  // The interpreter starts with the program's signal mask, and with default
  // handling for each signal ignored here that was not ignored at start.
  sigset_t defaults;
  sigemptyset(&defaults);
  if (oldInt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (oldQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  if (!pipeIgnoredAtStart) sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &oldMask);
  posix_spawnattr_setflags(&attr,
                           static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
  const pid_t pid = start(files, command, attr);
  posix_spawnattr_destroy(&attr);

  // Wait for it, through any interrupted wait.
  int result = -1;
  if (pid > 0) {
    int status = 0;
    pid_t done = -1;
    do {
      done = waitpid(pid, &status, 0);
    } while (done == -1 && errno == EINTR);
    if (done == pid) result = exitCode(status);
  }

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  return result;
}

}  // namespace platform
