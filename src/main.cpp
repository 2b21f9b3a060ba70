// apsolutna: asks for one number, writes its absolute value in six
// significant digits and names the program's author, then pauses through
// the command interpreter.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <new>

#include "numtext/numtext.hpp"
#include "platform/platform.hpp"

namespace {

// Out of memory the program says so and fails, with no exception: the
// runtime may have no memory left to throw one.
[[noreturn]] void outOfMemory() {
  std::fputs("apsolutna: out of memory\n", stderr);
  std::exit(1);
}

}  // namespace

// No exception leaves main.
int main(int /*argc*/, char** argv, char** /*envp*/) try {
  std::set_new_handler(outOfMemory);
  // Write signals made write errors, a blocking input, and the program's
  // folder, where the pause finds its interpreter: found before anything
  // can change the current folder, and handed to the pause at the end.
  const platform::Start start = platform::startUp(argv[0]);

  // The console streams: no C stdio shares them, input flushes the output,
  // both in the classic locale.  Every number goes out as the formatter's
  // text, so the output stream's number settings are never used.
  std::ios::sync_with_stdio(false);
  std::cin.tie(&std::cout);
  std::cin.imbue(std::locale::classic());
  std::cout.imbue(std::locale::classic());

  // Shown as 0 when the read fails.
  double dBroj = 0.0;

  std::cout << "Unesi broj-> ";
  numtext::readNumber(std::cin, dBroj);
  // What follows the number in a file stays there for the pause and after.
  platform::giveBackUnreadInput();
  if (dBroj >= 0) {
    std::cout << "Apsolutna vrijednostbroja= " << numtext::formatNumber(dBroj) << std::endl;
  } else {
    std::cout << "Apsolutna vrijednost broja= " << numtext::formatNumber(dBroj * -1.0) << std::endl;
  }
  std::cout << "Program napravio: Tevro Lindal" << std::endl;
  platform::system("PAUSE", start, platform::Then::exit);
  return 0;
} catch (const std::bad_alloc&) {
  outOfMemory();
}
