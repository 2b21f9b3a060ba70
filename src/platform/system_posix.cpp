// The platform layer on POSIX systems: the command call, standing in for the
// one that starts cmd.exe on Windows.
#include "platform/platform.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

// The installed interpreter's folder relative to the program's; the build
// sets it from the install layout.
#ifndef APSOLUTNA_LIBEXEC_FROM_BIN
#define APSOLUTNA_LIBEXEC_FROM_BIN "../libexec/apsolutna/"
#endif

namespace platform {
namespace {

// Whether the program was started with SIGPIPE ignored; the interpreter
// gets the handling the program was started with, not the program's own.
bool pipeIgnoredAtStart = false;

// The folder of the running program with its trailing "/", or "" when the
// system does not tell.  Links are resolved, so an installed program finds
// its own libexec folder.
std::string ownFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// The files to try for the interpreter `name`, in order: a path as it is;
// a bare name in the program's folder `own`, its libexec folder, then PATH.
// Empty and relative PATH entries are skipped: the current folder is never
// searched.
void addCandidates(const std::string& name, const std::string& own,
                   std::vector<std::string>& files) {
  if (name.find('/') != std::string::npos) {
    files.push_back(name);
    return;
  }
  if (!own.empty()) {
    files.push_back(own + name);
    files.push_back(own + APSOLUTNA_LIBEXEC_FROM_BIN + name);
  }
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

// Starts the first of `files` that can be run, with the arguments "/c" and
// `command`; returns its process id, or -1 when none could be started.
pid_t start(const std::vector<std::string>& files, const char* command,
            const posix_spawnattr_t& attr) {
  for (const std::string& file : files) {
    char* const argv[] = {const_cast<char*>(file.c_str()),
                          const_cast<char*>("/c"),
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

void ignoreBrokenPipe() {
  const struct sigaction ignore = ignoring();
  struct sigaction old {};
  sigaction(SIGPIPE, &ignore, &old);
  pipeIgnoredAtStart = old.sa_handler == SIG_IGN;
}

int system(const char* command) {
  std::cout.flush();

  // COMSPEC first, when it is set and not empty; then cmd.exe.
  const std::string own = ownFolder();
  std::vector<std::string> files;
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') addCandidates(comspec, own, files);
  addCandidates("cmd.exe", own, files);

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
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF |
                                                    POSIX_SPAWN_SETSIGMASK));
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
