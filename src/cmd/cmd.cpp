// cmd.exe: the command interpreter that the program hands its pause to on
// systems that have none of that name.  It understands one command,
// "/c PAUSE" (in any letter case): it writes a prompt and waits for one key.
//
// At a terminal the key is read at once, without Enter and without echo; a
// key that sends several bytes counts as one, and Ctrl+C is a key like any
// other.  The terminal's settings are put back on every way out, signals
// included.  Elsewhere one byte is read, and the end of input ends the pause.
// Plain system calls only: nothing here is worth the start-up of iostreams.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

const char kPrompt[] = "Press any key to continue . . . ";
const char kUsage[] = "cmd.exe: the only command understood is \"/c PAUSE\"\n";

// The terminal's settings before the pause, for the way out.
termios savedTerminal;
volatile sig_atomic_t terminalChanged = 0;

void writeAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

ssize_t readSome(int fd, char* buffer, std::size_t size) {
  ssize_t n = -1;
  do {
    n = read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// ASCII comparison that ignores letter case.
bool sameWord(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
    const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

void restoreTerminal() {
  if (terminalChanged != 0) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
}

// A signal that ends the pause puts the terminal back, then takes its
// ordinary course (the handler is reset on entry).
extern "C" void onSignal(int number) {
  restoreTerminal();
  raise(number);
}

void catchEndingSignals() {
  const int signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
  for (const int s : signals) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // ignored by our caller: stays so
    struct sigaction on {};
    on.sa_handler = onSignal;
    on.sa_flags = static_cast<int>(SA_RESETHAND);
    sigfillset(&on.sa_mask);
    sigaction(s, &on, nullptr);
  }
}

// Takes the terminal on standard input out of line mode, before the prompt
// shows: no key typed after it is echoed or waits for Enter.
termios startKeyInput() {
  catchEndingSignals();
  termios raw = savedTerminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminalChanged = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  return raw;
}

// Waits for one key, then gives the terminal its settings back.
void readKey(termios keyInput) {
  // One read takes all the bytes of a key press that have arrived.
  char key[64];
  const ssize_t n = readSome(STDIN_FILENO, key, sizeof key);
  // An escape sequence may arrive in parts: what follows within a tenth of
  // a second belongs to the same key.
  if (n > 0 && key[0] == '\x1b') {
    keyInput.c_cc[VMIN] = 0;
    keyInput.c_cc[VTIME] = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &keyInput);
    while (readSome(STDIN_FILENO, key, sizeof key) > 0) {
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalChanged = 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !sameWord(argv[1], "/c") || !sameWord(argv[2], "PAUSE")) {
    writeAll(STDERR_FILENO, kUsage, sizeof kUsage - 1);
    return 1;
  }

  const bool atTerminal = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  termios keyInput {};
  if (atTerminal) keyInput = startKeyInput();
  writeAll(STDOUT_FILENO, kPrompt, sizeof kPrompt - 1);
  if (atTerminal) {
    readKey(keyInput);
  } else {
    char byte = 0;
    readSome(STDIN_FILENO, &byte, 1);
  }
  writeAll(STDOUT_FILENO, "\n", 1);
  return 0;
}
