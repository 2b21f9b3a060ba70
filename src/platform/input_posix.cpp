// The program's standard input on POSIX systems: what the reader did not
// take is given back to a file it reads from.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ios>
#include <iostream>

#include "platform/platform.hpp"

// A file's size and offsets fit whatever its size: the build asks 32-bit
// systems for their 64-bit file offsets (_FILE_OFFSET_BITS=64).
static_assert(sizeof(off_t) >= 8,
              "off_t has fewer than 64 bits: build with -D_FILE_OFFSET_BITS=64");

namespace platform {

void giveBackUnreadInput() {
  // Only a regular file has an offset that the next reader starts from.
  struct stat info{};
  if (fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return;
  // A stream buffer that reads the file itself knows how far it was taken:
  // the file offset less what it holds unread.
  const std::streamoff taken = std::cin.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
  if (taken >= 0) {
    lseek(STDIN_FILENO, static_cast<off_t>(taken), SEEK_SET);
    return;
  }
  // One that cannot tell reads through the C library's stdin, whose flush
  // sets the offset of a file to the stream's position.
  std::fflush(stdin);
}

}  // namespace platform
