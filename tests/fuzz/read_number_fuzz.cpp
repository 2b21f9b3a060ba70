// readNumber on arbitrary bytes.  Checks: it looks no further than the first
// character it leaves; it fails with the target untouched or stores a finite
// value; eofbit tells whether it took everything; the characters it took,
// read again on their own, give the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "bits.hpp"
#include "fuzz_check.hpp"
#include "numtext/numtext.hpp"
#include "one_char_streambuf.hpp"

namespace {

struct Read {
  std::uint64_t bits;
  std::size_t taken;
  bool eof, fail, bad;
};

Read readAll(const std::string& bytes) {
  OneCharStreambuf buf(bytes);
  std::istream in(&buf);
  double target = fromBits(kSentinel);
  numtext::readNumber(in, target);
  FUZZ_CHECK(buf.looked() <= buf.taken() + 1);
  return {toBits(target), buf.taken(), in.eof(), in.fail(), in.bad()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Read r = readAll(bytes);
  FUZZ_CHECK(!r.bad);
  FUZZ_CHECK(r.eof == (r.taken == size));
  if (r.fail) {
    FUZZ_CHECK(r.bits == kSentinel);
    return 0;
  }
  FUZZ_CHECK(std::isfinite(fromBits(r.bits)));
  const Read again = readAll(bytes.substr(0, r.taken));
  FUZZ_CHECK(!again.fail && again.eof);
  FUZZ_CHECK(again.bits == r.bits && again.taken == r.taken);
  return 0;
}
