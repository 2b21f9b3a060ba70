// exec_limited FD KIB PROGRAM [ARG...]: runs PROGRAM with its address space
// limited to KIB KiB, its standard streams this one's, and writes on file
// descriptor FD one line that says how far it got:
//   refused ERRNO    the exec failed and returned: the old program went on
//   killed SIGNAL    the kernel ended the process inside the exec, once it
//                    had let the old program go (it could not map the new
//                    one): no instruction of the program ran
//   exit STATUS      the program ran and exited with STATUS
//   signal SIGNAL    the program ran and a signal ended it
//   untraced ERRNO   the process could not be traced, so nothing is known
//   lost             the child ended before the exec and said nothing
// The process is traced up to the end of the exec alone: the stop that
// follows a finished exec is what tells a program that ran from one that
// the kernel gave up on.  The line is all this program writes.
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Waits for the end of process `pid` and says how it ended.
void reportEnd(FILE* report, pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    std::fprintf(report, "exit %d\n", WEXITSTATUS(status));
  } else {
    std::fprintf(report, "signal %d\n", WTERMSIG(status));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: exec_limited FD KIB PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const int fd = std::atoi(argv[1]);
  const rlim_t bytes = static_cast<rlim_t>(std::strtoull(argv[2], nullptr, 10)) * 1024;
  FILE* report = fdopen(fd, "w");
  if (report == nullptr) return 2;
  // Neither the report nor the child's own pipe reaches the program.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  int child[2];
  if (pipe2(child, O_CLOEXEC) != 0) return 2;

  const pid_t pid = fork();
  if (pid == -1) return 2;
  if (pid == 0) {
    // What went wrong before the program ran, as "what errno".
    int why = 0;
    const char* what = "refused";
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      why = errno;
      what = "untraced";
    } else {
      const struct rlimit limit = {bytes, bytes};
      setrlimit(RLIMIT_AS, &limit);
      execv(argv[3], argv + 3);
      why = errno;
    }
    dprintf(child[1], "%s %d\n", what, why);
    _exit(127);
  }
  close(child[1]);

  int status = 0;
  while (waitpid(pid, &status, 0) == -1) {
    if (errno != EINTR) return 2;
  }
  if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP) {
    // The exec finished: the program runs on, no longer traced.
    ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    reportEnd(report, pid);
  } else if (WIFSTOPPED(status)) {
    // A kernel that lets the tracer see the signal it ends a failed exec
    // with: the exec did not finish, and the process ends by it.
    std::fprintf(report, "killed %d\n", WSTOPSIG(status));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFSIGNALED(status)) {
    std::fprintf(report, "killed %d\n", WTERMSIG(status));
  } else {
    // The child ended by itself before any program ran: it says why.
    char line[64] = "";
    const ssize_t n = read(child[0], line, sizeof line - 1);
    line[n > 0 ? n : 0] = '\0';
    std::fputs(n > 0 ? line : "lost\n", report);
  }
  std::fclose(report);
  return 0;
}
