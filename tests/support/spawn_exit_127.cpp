// A posix_spawn that reports a file it cannot start the other way POSIX
// allows: the child is started first, and a failed exec ends it with status
// 127 while the call itself succeeds.  qemu-user and the C libraries that
// build posix_spawn on fork and exec do the same.  A test copy of the
// program is linked with it through -Wl,--wrap=posix_spawn.
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

extern "C" int __wrap_posix_spawn(pid_t* pid, const char* path,
                                  const posix_spawn_file_actions_t* actions,
                                  const posix_spawnattr_t* attr, char* const argv[],
                                  char* const envp[]) {
  if (actions != nullptr) return ENOSYS;  // the program asks for none
  const pid_t child = fork();
  if (child == -1) return errno;
  if (child == 0) {
    // The attributes the program sets: the real ids, default handling,
    // then the mask.
    short flags = 0;
    if (attr != nullptr) posix_spawnattr_getflags(attr, &flags);
    if ((flags & POSIX_SPAWN_RESETIDS) != 0 && (setegid(getgid()) != 0 || seteuid(getuid()) != 0)) {
      _exit(127);
    }
    sigset_t set;
    if ((flags & POSIX_SPAWN_SETSIGDEF) != 0 && posix_spawnattr_getsigdefault(attr, &set) == 0) {
      for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&set, s) == 1) signal(s, SIG_DFL);
      }
    }
    if ((flags & POSIX_SPAWN_SETSIGMASK) != 0 && posix_spawnattr_getsigmask(attr, &set) == 0) {
      sigprocmask(SIG_SETMASK, &set, nullptr);
    }
    execve(path, argv, envp);
    _exit(127);
  }
  *pid = child;
  return 0;
}
