#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "numtext/numtext.hpp"

namespace numtext {
namespace {

constexpr int kDigits = 6;

// Puts the three-digit exponent of the scientific form at `out`.
char* putExponent(char* out, int e) {
  *out++ = 'e';
  *out++ = e < 0 ? '-' : '+';
  if (e < 0) e = -e;
  *out++ = static_cast<char>('0' + e / 100);
  *out++ = static_cast<char>('0' + e / 10 % 10);
  *out++ = static_cast<char>('0' + e % 10);
  return out;
}

}  // namespace

std::string formatNumber(double value) {
  if (std::isnan(value)) return "nan";
  char text[32];
  char* out = text;
  *out = '-';  // kept only when the sign bit is set
  out += std::signbit(value) ? 1 : 0;
  const double mag = std::fabs(value);
  if (std::isinf(mag)) return std::string(text, out) + "inf";
  if (mag == 0) {
    *out++ = '0';
    return std::string(text, out);
  }

  // The 17-digit expansion, d.dddddddddddddddde[+-]dd[d].  to_chars rounds
  // its ties to even where ours go up, but the two differ only on a tie whose
  // 17th digit is even, and then only in that digit, with no carry: the
  // first seven digits, all that is read below, are the same either way.
  char exp17[32];
  const auto r = std::to_chars(exp17, exp17 + sizeof exp17, mag, std::chars_format::scientific, 16);
  int e = 0;  // its two or three digits follow "d", ".", 16 digits, "e+"
  for (const char* p = exp17 + 20; p != r.ptr; ++p) e = e * 10 + (*p - '0');
  if (exp17[19] == '-') e = -e;
  char digits[kDigits] = {exp17[0], exp17[2], exp17[3], exp17[4], exp17[5], exp17[6]};

  // Six digits, rounded half up on the seventh, carrying through nines.
  if (exp17[7] >= '5') {
    int i = kDigits - 1;
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';
      ++e;
    }
  }

  // The digits left after the trailing zeros go.  All six are written, in
  // fixed-size copies, and the text is then cut after the last one left.
  int n = kDigits;
  while (n > 1 && digits[n - 1] == '0') --n;
  if (e < -4 || e >= kDigits) {  // d.ddddde+ddd
    out[0] = digits[0];
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, kDigits - 1);
    out = putExponent(out + (n > 1 ? n + 1 : 1), e);
  } else if (e >= 0) {  // ddd.ddd, the point after digit e
    for (int i = 0; i < kDigits; ++i) out[i + (i > e ? 1 : 0)] = digits[i];
    out[e + 1] = '.';
    out += n > e + 1 ? n + 1 : e + 1;
  } else {  // 0.0dddddd, with -e - 1 zeros after the point
    std::memcpy(out, "0.000", 5);
    std::memcpy(out + 1 - e, digits, kDigits);
    out += 1 - e + n;
  }
  return std::string(text, out);
}

}  // namespace numtext
