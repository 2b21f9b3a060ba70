// formatNumber on arbitrary bit patterns.  Checks: at most 13 characters for
// a finite value, "-" exactly when the sign bit is set, no zero or point at
// the end of the digits, and the text reads back in full to a value within
// half a unit in its sixth digit, whose own text is the same.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "bits.hpp"
#include "fuzz_check.hpp"
#include "numtext/numtext.hpp"

namespace {

// The power of ten of the first digit of a finite text.
int firstDigitExponent(const std::string& text) {
  const std::size_t e = text.find('e');
  if (e != std::string::npos) return std::stoi(text.substr(e + 1));
  const std::size_t start = text[0] == '-' ? 1 : 0;
  if (text.compare(start, 2, "0.") == 0) {
    const std::size_t first = text.find_first_not_of('0', start + 2);
    return -static_cast<int>(first - (start + 2)) - 1;
  }
  const std::size_t point = text.find('.');
  const std::size_t end = point == std::string::npos ? text.size() : point;
  return static_cast<int>(end - start) - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8 && i < size; ++i) bits |= std::uint64_t{data[i]} << (8 * i);
  const double x = fromBits(bits);
  const std::string text = numtext::formatNumber(x);

  if (std::isnan(x)) {
    FUZZ_CHECK(text == "nan");
    return 0;
  }
  if (std::isinf(x)) {
    FUZZ_CHECK(text == (std::signbit(x) ? "-inf" : "inf"));
    return 0;
  }
  FUZZ_CHECK(!text.empty() && text.size() <= 13);
  FUZZ_CHECK((text[0] == '-') == std::signbit(x));
  const std::size_t digitsEnd = std::min(text.find('e'), text.size());
  if (text.find('.') != std::string::npos) {
    FUZZ_CHECK(text[digitsEnd - 1] != '0' && text[digitsEnd - 1] != '.');
  }

  std::istringstream in(text);
  double y = 0;
  numtext::readNumber(in, y);
  FUZZ_CHECK(!in.fail() && in.eof());
  FUZZ_CHECK(std::signbit(x) == std::signbit(y));
  if (x == 0) {
    FUZZ_CHECK(toBits(y) == bits);
    return 0;
  }
  // Half a unit in the sixth digit, widened by the 17-digit step (a unit in
  // the 17th digit) and by the read back (half a unit in the last place).
  const long double unit = std::pow(10.0L, firstDigitExponent(text) - 5);
  const long double slack = std::fabs(static_cast<long double>(y)) * 0x1p-53L + 0x1p-1075L;
  const long double diff = std::fabs(static_cast<long double>(x) - static_cast<long double>(y));
  FUZZ_CHECK(diff <= unit * 0.5000000001L + slack);
  FUZZ_CHECK(numtext::formatNumber(y) == text);
  return 0;
}
