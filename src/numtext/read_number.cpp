#include <cmath>
#include <cstdint>
#include <istream>
#include <streambuf>

#include <system_error>

#include "numtext/numtext.hpp"
#include "numtext_conversion.hpp"

// The conversion of what the exact short route leaves: the C++ library's,
// or fast_float's where the C++ library has none for double.  Both take the
// same arguments and give the nearest double.  The name is the one of the
// branch compiled.
#if NUMTEXT_FAST_FLOAT
#include <fast_float/fast_float.h>
namespace conversion = fast_float;
#define NUMTEXT_COMPILED NUMTEXT_CONVERSION
#else
#include <charconv>
namespace conversion = std;
#define NUMTEXT_COMPILED "std::from_chars"
#endif

// The conversion and the scale steps need every double operation rounded
// to binary64; on 32-bit x86 that means SSE2 arithmetic, not the x87 unit.
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0 && __FLT_EVAL_METHOD__ != 1
#error "double arithmetic must round to binary64: on 32-bit x86 build with -msse2 -mfpmath=sse"
#endif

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
// zero and 8 digits: 51 characters, and a NUL after them.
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
    // Only kept digits are counted, so the count stays at most 8 however
    // long the field is.
    for (int n = 0; isDigit(c); c = in.take()) {
      seen = true;
      if (n < kExponentDigits) {
        *out++ = static_cast<char>(c);
        ++n;
      }
    }
  }
  *out = '\0';
  g.length = static_cast<int>(out - g.text);
  g.scale = scale;
  g.kept = kept;
  g.valid = seen;
  return g;
}

// Powers of ten that binary64 holds exactly, and the largest mantissa.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;
constexpr int kMaxExactDigits = 16;  // 2^53 has 16 digits

// The value of a well-formed field text whose digits make an integer m of
// at most 2^53 and whose power of ten k lies in [-22, 22], or above 22 by
// no more than m can take in while it stays at most 2^53.  Then m and 10^k
// are exact doubles and one multiplication or division rounds once, to the
// nearest.  from_chars takes this same shortcut, but in the arithmetic its
// library was built with: on 32-bit x86 the x87 unit, whose 64-bit mantissa
// rounds twice.  Here it is this file's binary64.  False leaves the text to
// the library's conversion, whose other routes use integers only.
bool exactValue(const char* p, const char* last, double& value) {
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  std::uint64_t m = 0;
  int k = 0;
  bool fraction = false;
  for (; p != last && *p != 'e'; ++p) {
    if (*p == '.') {
      fraction = true;
      continue;
    }
    if (fraction) --k;
    m = m * 10 + static_cast<unsigned>(*p - '0');
    if (m > kMaxExactMantissa) return false;
  }
  if (m == 0) {
    value = negative ? -0.0 : 0.0;
    return true;
  }
  if (p != last) {  // "e", an optional sign, at most 9 digits
    const bool below = *++p == '-';
    if (below || *p == '+') ++p;
    int e = 0;
    for (; p != last; ++p) e = e * 10 + (*p - '0');
    k += below ? -e : e;
  }
  for (; k > kMaxExactPower; --k) {
    if (m > kMaxExactMantissa / 10) return false;
    m *= 10;
  }
  if (k < -kMaxExactPower) return false;
  const double whole = static_cast<double>(m);
  const double v = k < 0 ? whole / kExactPowers[-k] : whole * kExactPowers[k];
  value = negative ? -v : v;
  return true;
}

// The nearest double to a kept text, or false when it is out of range: an
// infinite or, with a non-zero digit, a zero value.  std::from_chars reports
// such a value as out of range; fast_float gives the infinity or the zero,
// which the caller finds out of range.
bool nearest(const char* first, const char* last, double& v) {
  if (*first == '+') ++first;  // from_chars takes no plus sign
  const auto [ptr, ec] = conversion::from_chars(first, last, v);
  return ec == std::errc() && ptr == last;
}

// The value of a gathered field, or false when it is out of range.
bool convert(const Gathered& g, double& value) {
  const char* const first = g.text;
  const char* const last = g.text + g.length;
  double v = 0;
  // Scaling keeps an infinity or a zero, so a field found out of range
  // here is out of range as it is.
  if (g.kept > kMaxExactDigits || !exactValue(first, last, v)) {
    if (!nearest(first, last, v)) return false;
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

const char* conversionName() { return NUMTEXT_COMPILED; }

}  // namespace numtext
