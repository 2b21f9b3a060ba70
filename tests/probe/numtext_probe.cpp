// Runs the number texts on cases from standard input, one a line, and writes
// one result line for each (numtext_probe --conversion names the reader's
// conversion instead):
//
//   r <input bytes in hex>  ->  r <target bits> <taken> <looked> <eof> <fail> <bad> <same>
//   f <value bits in hex>   ->  f <text>
//
// The read starts with the target holding a sentinel NaN that the reader never
// stores, so a target left untouched shows as that pattern.  taken and looked
// come from a buffer that shows one character at a time; same is 1 when a
// string stream over the same bytes gives the same bits, flags and position.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "bits.hpp"
#include "numtext/numtext.hpp"
#include "one_char_streambuf.hpp"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool decodeHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexValue(hex[i]);
    const int lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

void probeRead(const std::string& bytes) {
  OneCharStreambuf buf(bytes);
  std::istream in(&buf);
  double target = fromBits(kSentinel);
  numtext::readNumber(in, target);
  const std::uint64_t bits = toBits(target);

  std::istringstream in2(bytes);
  double target2 = fromBits(kSentinel);
  numtext::readNumber(in2, target2);
  const auto pos2 = in2.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  const bool same = toBits(target2) == bits && in2.rdstate() == in.rdstate() &&
                    static_cast<std::size_t>(pos2) == buf.taken();

  std::printf("r %016llx %zu %zu %d %d %d %d\n", static_cast<unsigned long long>(bits), buf.taken(),
              buf.looked(), in.eof() ? 1 : 0, in.fail() ? 1 : 0, in.bad() ? 1 : 0, same ? 1 : 0);
}

void probeFormat(const std::string& hex) {
  std::uint64_t bits = 0;
  for (char c : hex) bits = bits * 16 + static_cast<std::uint64_t>(hexValue(c));
  std::printf("f %s\n", numtext::formatNumber(fromBits(bits)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--conversion") == 0) {
    std::printf("%s\n", numtext::conversionName());
    return 0;
  }
  std::ios_base::sync_with_stdio(false);
  std::string line;
  std::string bytes;
  while (std::getline(std::cin, line)) {
    if (line.size() >= 2 && line[0] == 'r' && line[1] == ' ' && decodeHex(line.substr(2), bytes)) {
      probeRead(bytes);
    } else if (line.size() == 18 && line[0] == 'f' && line[1] == ' ') {
      probeFormat(line.substr(2));
    } else {
      std::printf("? %s\n", line.c_str());
    }
  }
  return 0;
}
