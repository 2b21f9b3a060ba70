// Cases for numtext::formatNumber: one line per case, grouped by the rule
// they decide.  Each expected text follows from the value's decimal
// expansion by hand.

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "numtext/numtext.hpp"

namespace {

struct FormatCase {
  double value;
  const char* text;
};

void check(std::initializer_list<FormatCase> cases) {
  for (const FormatCase& c : cases) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "0x%016" PRIX64 " (%.17g)", toBits(c.value), c.value);
    EXPECT_EQ(numtext::formatNumber(c.value), c.text) << "value " << shown;
  }
}

TEST(FormatNumber, EverydayNumbers) {
  check({
      {2.5, "2.5"},
      {100, "100"},
      {0.1, "0.1"},
      {7, "7"},
      {-7, "-7"},
      {-2.5, "-2.5"},
      {3.14159265, "3.14159"},
      {123.456, "123.456"},
      {12345.6, "12345.6"},
      {123456, "123456"},
      {120000, "120000"},
  });
}

// Fixed form for decimal exponents -4 to 5, scientific with a signed
// three-digit exponent outside them.
TEST(FormatNumber, FormAndExponent) {
  check({
      {999999, "999999"},
      {1e6, "1e+006"},
      {1234567, "1.23457e+006"},
      {1.2e7, "1.2e+007"},
      {1e-4, "0.0001"},
      {0.00012345, "0.00012345"},
      {1e-5, "1e-005"},
      {1.5e-5, "1.5e-005"},
      {-1.5e-5, "-1.5e-005"},
      {1.2345e-5, "1.2345e-005"},
      {1e22, "1e+022"},
      {1e100, "1e+100"},
      {1e-100, "1e-100"},
      {1e300, "1e+300"},
  });
}

// Zeros at the end of the fraction go, with the point when none is left;
// zeros of the integer part stay.
TEST(FormatNumber, TrailingZeros) {
  check({
      {2.0000004, "2"},
      {0.30000000000000004, "0.3"},
      {1e5, "100000"},
      {2.0004e-7, "2.0004e-007"},
  });
}

// A carry out of the sixth digit adds a digit and can change the form.
TEST(FormatNumber, Carries) {
  check({
      {9.9999996, "10"},
      {99999.97, "100000"},
      {999999.5, "1e+006"},
      {9.999996e5, "1e+006"},
      {9.9999996e-5, "0.0001"},
      {9.999995e-5, "0.0001"},
      {9.9999951e100, "1e+101"},
      {1e-7, "1e-007"},  // 9.9999999999999995e-08
  });
}

// The six digits are rounded on the 17-digit expansion, not on the exact
// value.  Each value here lies below a seventh-digit 5, but its expansion
// reads 5 followed by zeros, so the sixth digit goes up.
TEST(FormatNumber, RoundsTheSeventeenDigitExpansion) {
  check({
      {0.1234565, "0.123457"},
      {2.441955e-3, "0.00244196"},
      {fromBits(0x01AB80C125640A7B), "1.28338e-300"},  // 1.283375e-300
      {fromBits(0x476BF106EE41137B), "1.16065e+036"},  // 1.160645e36
      {fromBits(0x600FA820A6F82A8C), "5.3056e+154"},   // 5.305595e154
  });
}

// Values whose exact expansion has 18 digits, the last a 5: the 17-digit
// expansion is a tie.  Rounded half up, its 17th digit differs from the
// expansion rounded half to even, and nowhere else (the even digit is at
// most 8, so nothing carries).  The six digits never see the difference.
TEST(FormatNumber, TiesAtTheEighteenthDigit) {
  const double twoToMinus25 = 0x1p-25;  // 2.98023223876953125e-08
  char expansion[32];
  const auto r = std::to_chars(expansion, expansion + sizeof expansion, twoToMinus25,
                               std::chars_format::scientific, 16);
  EXPECT_EQ(std::string(expansion, r.ptr), "2.9802322387695312e-08");  // half up: ...313
  check({
      {twoToMinus25, "2.98023e-008"},
      {1049 * 0x1p-20, "0.0010004"},   // 0.001000404357910156250
      {1053 * 0x1p-20, "0.00100422"},  // 0.001004219055175781250
  });
}

TEST(FormatNumber, Extremes) {
  using limits = std::numeric_limits<double>;
  check({
      {limits::max(), "1.79769e+308"},
      {-limits::max(), "-1.79769e+308"},
      {limits::min(), "2.22507e-308"},
      {fromBits(0x000FFFFFFFFFFFFF), "2.22507e-308"},
      {limits::denorm_min(), "4.94066e-324"},
      {-limits::denorm_min(), "-4.94066e-324"},
  });
}

TEST(FormatNumber, ZerosAndNonFinite) {
  using limits = std::numeric_limits<double>;
  check({
      {0.0, "0"},
      {-0.0, "-0"},
      {limits::infinity(), "inf"},
      {-limits::infinity(), "-inf"},
      {limits::quiet_NaN(), "nan"},
      {-limits::quiet_NaN(), "nan"},
  });
}

}  // namespace
