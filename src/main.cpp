// apsolutna: asks for one number and writes its absolute value.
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
  // A closed or broken output, or one past the file-size limit, is a write
  // error, never the program's end.
  platform::ignoreWriteSignals();
  // An input that another program left non-blocking waits again.
  platform::makeInputBlocking();
  // The pause's interpreter stands beside the program: its folder is found
  // before anything can change the current one.
  platform::findOwnFolder(argv[0]);

  // The console streams: no C stdio shares them, input flushes the output,
  // numbers in the classic locale, precision 6 and no field width.
  std::ios::sync_with_stdio(false);
  std::cin.tie(&std::cout);
  std::cin.imbue(std::locale::classic());
  std::cout.imbue(std::locale::classic());
  std::cout.precision(6);
  std::cout.width(0);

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
  platform::system("PAUSE", platform::Then::exit);
  return 0;
} catch (const std::bad_alloc&) {
  outOfMemory();
}
