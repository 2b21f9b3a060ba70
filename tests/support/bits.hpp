// A double and its bit pattern, each from the other, and the NaN a read's
// target holds before the read: readNumber never stores it, so a target left
// untouched shows as this pattern (reference/differential.py knows it too).
#ifndef APSOLUTNA_TESTS_BITS_HPP
#define APSOLUTNA_TESTS_BITS_HPP

#include <cstdint>
#include <cstring>

constexpr std::uint64_t kSentinel = 0x7FF8DEADBEEFCAFEu;

inline double fromBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

inline std::uint64_t toBits(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

#endif  // APSOLUTNA_TESTS_BITS_HPP
