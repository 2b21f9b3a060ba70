/* The least a C program needs to make the dialogue's system calls: write the
 * prompt, read a line, write the two lines, start the interpreter named by
 * COMSPEC with "/c PAUSE" and wait for it.  The start-up floor that
 * bench/startup.py times the program against; it converts no number. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static void say(const char* text) {
  if (write(1, text, strlen(text)) < 0) return;
}

int main(void) {
  char line[4096];
  char self[4096];
  struct sigaction ignore, oldInt, oldQuit;
  sigset_t child, oldMask;
  char* comspec = getenv("COMSPEC");
  char* argv[4];
  pid_t pid = -1;
  int status = 0;

  signal(SIGPIPE, SIG_IGN);
  say("Unesi broj-> ");
  if (read(0, line, sizeof line) < 0) return 0;
  say("Apsolutna vrijednostbroja= 2.5\n");
  say("Program napravio: Tevro Lindal\n");

  /* As the program does: find its own folder, ignore the keyboard's
   * signals and hold SIGCHLD while the interpreter runs. */
  if (readlink("/proc/self/exe", self, sizeof self) < 0) self[0] = '\0';
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, &oldMask);
  if (comspec != NULL) {
    argv[0] = comspec;
    argv[1] = "/c";
    argv[2] = "PAUSE";
    argv[3] = NULL;
    if (posix_spawn(&pid, comspec, NULL, NULL, argv, environ) == 0)
      waitpid(pid, &status, 0);
  }
  sigaction(SIGINT, &oldInt, NULL);
  sigaction(SIGQUIT, &oldQuit, NULL);
  sigprocmask(SIG_SETMASK, &oldMask, NULL);
  return 0;
}
