#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <streambuf>
#include <system_error>

#include "numtext/numtext.hpp"

namespace numtext {
namespace {

constexpr int kMantissaDigits = 36;
constexpr int kExponentDigits = 8;

bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The input seen through one character of look-ahead.  A character is taken
// only by take(); peek() never consumes.
class Input {
 public:
  explicit Input(std::streambuf& sb) : sb_(sb), c_(sb.sgetc()) {}
  int peek() const { return c_; }
  int take() { return c_ = sb_.snextc(); }
  bool atEnd() const { return c_ == std::char_traits<char>::eof(); }

 private:
  std::streambuf& sb_;
  int c_;
};

// Where the field gathering leaves the number.  The kept text's longest form
// is a sign, 36 digits with a point and two single zeros, and "e", a sign, a
// zero and 8 digits: 51 characters.
struct Gathered {
  char text[64];
  int length = 0;
  std::int64_t scale = 0;  // powers of ten still to apply; one per input
                           // digit, so 64 bits cannot overflow
  int kept = 0;            // significant mantissa digits kept
  bool valid = false;      // a digit ends the field
};

// The gathering keeps its state in locals and fills `g` at the end, so that
// the loops run in registers.
Gathered gather(Input& in) {
  Gathered g;
  char* out = g.text;
  int kept = 0;
  std::int64_t scale = 0;
  bool seen = false;  // a digit taken since the start or the exponent letter
  int c = in.peek();

  // Sign.
  if (c == '+' || c == '-') {
    *out++ = static_cast<char>(c);
    c = in.take();
  }
  // Integer digits: leading zeros dropped, digits past the 36th scale by ten.
  for (; isDigit(c); c = in.take()) {
    seen = true;
    if (c == '0' && kept == 0) continue;
    if (kept < kMantissaDigits) {
      *out++ = static_cast<char>(c);
      ++kept;
    } else {
      ++scale;
    }
  }
  // An all-zero integer part stands as one zero.
  if (seen && kept == 0) *out++ = '0';
  // Decimal point.
  if (c == '.') {
    *out++ = '.';
    c = in.take();
  }
  // Zeros before the first significant digit scale down, but for one kept.
  if (kept == 0) {
    for (; c == '0'; c = in.take()) {
      seen = true;
      --scale;
    }
    if (scale < 0) {
      *out++ = '0';
      ++scale;
    }
  }
  // Fraction digits past the 36th are dropped.
  for (; isDigit(c); c = in.take()) {
    seen = true;
    if (kept < kMantissaDigits) {
      *out++ = static_cast<char>(c);
      ++kept;
    }
  }
  // Exponent: leading zeros stand as one zero, 8 digits kept after them.
  if (seen && (c == 'e' || c == 'E')) {
    *out++ = 'e';
    c = in.take();
    seen = false;
    if (c == '+' || c == '-') {
      *out++ = static_cast<char>(c);
      c = in.take();
    }
    if (c == '0') {
      for (; c == '0'; c = in.take()) seen = true;
      *out++ = '0';
    }
    for (int n = 0; isDigit(c); c = in.take(), ++n) {
      seen = true;
      if (n < kExponentDigits) *out++ = static_cast<char>(c);
    }
  }
  g.length = static_cast<int>(out - g.text);
  g.scale = scale;
  g.kept = kept;
  g.valid = seen;
  return g;
}

// Integers up to 2^53, which have at most 16 digits, and powers of ten up
// to 10^22 are exact in binary64.
constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
constexpr int kExactDigits = 16;
constexpr int kExactPowers = 22;
constexpr auto kPowersOfTen = [] {
  std::array<double, kExactPowers + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// The quick route for everyday texts: with an exact integer of digits and an
// exact power of ten, one multiplication or division rounds once to the
// nearest double, as from_chars does.  False when the text has larger digits
// or a larger power.
bool quickValue(const char* p, const char* last, double& value) {
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int power = 0;  // of ten, by which the digits are scaled
  for (; p != last && isDigit(*p); ++p, ++digits)
    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  if (p != last && *p == '.') {
    for (++p; p != last && isDigit(*p); ++p, ++digits, --power)
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  }
  // The text holds at most one zero more than the kept digits.
  if (digits > kExactDigits + 1 || mantissa > kExactLimit) return false;
  if (p != last) {  // "e", a sign, at most 9 digits
    const bool below = *++p == '-';
    if (below || *p == '+') ++p;
    int e = 0;
    for (; p != last; ++p) e = e * 10 + (*p - '0');
    power += below ? -e : e;
  }
  if (power < -kExactPowers || power > kExactPowers) return false;
  const double whole = static_cast<double>(mantissa);
  const double ten = kPowersOfTen[static_cast<std::size_t>(std::abs(power))];
  const double magnitude = power < 0 ? whole / ten : whole * ten;
  value = negative ? -magnitude : magnitude;
  return true;
}

// The value of a gathered field, or false when it is out of range.
bool convert(const Gathered& g, double& value) {
  const char* first = g.text;
  const char* const last = g.text + g.length;
  double v = 0;
  if (g.kept > kExactDigits || !quickValue(first, last, v)) {
    if (*first == '+') ++first;  // from_chars takes no plus sign
    auto [ptr, ec] = std::from_chars(first, last, v);
    // Out of range means an infinite or, with a non-zero digit, a zero value:
    // scaling changes neither, so the field is out of range as it stands.
    if (ec != std::errc() || ptr != last) return false;
  }
  // One rounded step per power of ten; infinity and zero stay as they are.
  for (std::int64_t s = g.scale; s > 0 && std::isfinite(v) && v != 0; --s) v *= 10;
  for (std::int64_t s = g.scale; s < 0 && v != 0; ++s) v /= 10;
  if (std::isinf(v) || (v == 0 && g.kept > 0)) return false;
  value = v;
  return true;
}

}  // namespace

std::istream& readNumber(std::istream& in, double& target) {
  if (!in.good()) {
    in.setstate(std::ios_base::failbit);
    return in;
  }
  if (in.tie() != nullptr) in.tie()->flush();
  std::ios_base::iostate state = std::ios_base::goodbit;
  try {
    Input input(*in.rdbuf());
    while (isSpace(input.peek())) input.take();
    if (input.atEnd()) {
      state = std::ios_base::eofbit | std::ios_base::failbit;
    } else {
      const Gathered g = gather(input);
      if (input.atEnd()) state |= std::ios_base::eofbit;
      if (!g.valid || !convert(g, target)) state |= std::ios_base::failbit;
    }
  } catch (...) {
    state |= std::ios_base::badbit;
  }
  in.setstate(state);
  return in;
}

}  // namespace numtext
