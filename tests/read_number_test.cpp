// Cases for numtext::readNumber: one line per case, grouped by the rule
// they decide.  Every case runs through two stream buffers, a string buffer
// and one that hands out a single character per refill (as a pipe may), and
// is checked for the stored bits, the characters taken and the state flags.

#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <ios>
#include <istream>
#include <iterator>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "numtext/numtext.hpp"
#include "one_char_streambuf.hpp"

namespace {

using State = std::ios_base::iostate;
constexpr State kGood = std::ios_base::goodbit;
constexpr State kEof = std::ios_base::eofbit;
constexpr State kFail = std::ios_base::failbit;
constexpr State kEofFail = kEof | kFail;

constexpr std::size_t kAll = std::string::npos;  // every character taken
constexpr std::optional<double> kUnchanged;      // the target is not written

std::string describe(std::uint64_t b) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%016" PRIX64 " (%.17g)", b, fromBits(b));
  return text;
}

// The input as it shows in a failure message: escaped, long runs cut short.
std::string shown(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c >= ' ' && c <= '~') {
      out += c;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned char>(c));
      out += esc;
    }
  }
  if (out.size() > 80) {
    out = out.substr(0, 40) + "...(" + std::to_string(s.size()) + " chars)..." +
          out.substr(out.size() - 20);
  }
  return out;
}

struct ReadCase {
  std::string input;
  std::optional<double> value;  // what is stored, or kUnchanged
  std::size_t taken;            // characters taken, or kAll
  State state;
};

std::string rest(std::istream& in) {
  in.clear();
  return {std::istreambuf_iterator<char>(in.rdbuf()), {}};
}

// What a read should leave: the value stored (or the target unchanged), the
// characters left unread (not counted where empty) and the state flags.
struct Outcome {
  std::optional<double> value;
  std::optional<std::size_t> left;
  State state;
};

// Reads a number from in into a target that holds kSentinel and checks what
// the read leaves against want; left() counts the characters left unread and
// what names the case in a failure.
template <class Left>
void verify(std::istream& in, Left left, const Outcome& want, const std::string& what) {
  double target = fromBits(kSentinel);
  numtext::readNumber(in, target);
  const State state = in.rdstate();

  const std::uint64_t wantBits = want.value ? toBits(*want.value) : kSentinel;
  EXPECT_EQ(toBits(target), wantBits)
      << what << ": stored " << describe(toBits(target)) << ", want " << describe(wantBits);
  if (want.left) {
    EXPECT_EQ(left(), *want.left) << what << ": characters left unread";
  }
  EXPECT_EQ(state, want.state) << what << ": state (eof 2, fail 4)";
}

void checkOn(std::istream& in, const ReadCase& c, const char* buffer) {
  const std::size_t wantTaken = c.taken == kAll ? c.input.size() : c.taken;
  verify(
      in, [&in] { return rest(in).size(); }, {c.value, c.input.size() - wantTaken, c.state},
      std::string(buffer) + " input \"" + shown(c.input) + "\"");
}

void check(std::initializer_list<ReadCase> cases) {
  for (const ReadCase& c : cases) {
    std::istringstream whole(c.input);
    checkOn(whole, c, "string buffer:");
    OneCharStreambuf trickle(c.input);
    std::istream bytewise(&trickle);
    checkOn(bytewise, c, "one-character buffer:");
  }
}

std::string zeros(std::size_t n) { return std::string(n, '0'); }

TEST(ReadNumber, EverydayNumbers) {
  check({
      {"2.5", 2.5, kAll, kEof},
      {"-7\n", -7.0, 2, kGood},
      {"0", 0.0, kAll, kEof},
      {"12abc", 12.0, 2, kGood},
      {"1e6", 1e6, kAll, kEof},
      {"-1.5e-5", -1.5e-5, kAll, kEof},
      {"-12.5e1x", -125.0, 7, kGood},
      {"3.14159265 ", 3.14159265, 10, kGood},
  });
}

// The field's own characters and no others: the first one that does not
// fit stays unread, also after a failure.
TEST(ReadNumber, Grammar) {
  check({
      {"+.5", 0.5, kAll, kEof},
      {"-.5", -0.5, kAll, kEof},
      {"5.", 5.0, kAll, kEof},
      {"5.x", 5.0, 2, kGood},
      {"0.", 0.0, kAll, kEof},
      {"0.e5", 0.0, kAll, kEof},
      {"1.2.3", 1.2, 3, kGood},
      {"1,5", 1.0, 1, kGood},
      {"0x10", 0.0, 1, kGood},
      {"1e", kUnchanged, kAll, kEofFail},
      {"1e+", kUnchanged, kAll, kEofFail},
      {"1E-", kUnchanged, kAll, kEofFail},
      {"1ex", kUnchanged, 2, kFail},
      {"1e+-5", kUnchanged, 3, kFail},
      {"1E5", 1e5, kAll, kEof},
      {"1e+5", 1e5, kAll, kEof},
      {"e5", kUnchanged, 0, kFail},
      {".e5", kUnchanged, 1, kFail},
      {"+e5", kUnchanged, 1, kFail},
      {"inf", kUnchanged, 0, kFail},
      {"nan", kUnchanged, 0, kFail},
      {"+", kUnchanged, kAll, kEofFail},
      {"-", kUnchanged, kAll, kEofFail},
      {".", kUnchanged, kAll, kEofFail},
      {"+-1", kUnchanged, 1, kFail},
      {"-+1", kUnchanged, 1, kFail},
      {"..5", kUnchanged, 1, kFail},
  });
}

// White space is the classic set, skipped whatever comes after it.
TEST(ReadNumber, WhiteSpace) {
  check({
      {" \t\n\v\f\r42", 42.0, kAll, kEof},
      {"\n\n  -7\n", -7.0, 6, kGood},
      {"", kUnchanged, 0, kEofFail},
      {" \n\t ", kUnchanged, kAll, kEofFail},
      {"\xA0"
       "1",
       kUnchanged, 0, kFail},
      {"- 1", kUnchanged, 1, kFail},
  });
}

// Zeros: leading ones are dropped, the sign of zero is kept, and a zero
// mantissa is zero whatever its exponent.
TEST(ReadNumber, Zeros) {
  check({
      {"007", 7.0, kAll, kEof},
      {"-0", -0.0, kAll, kEof},
      {"-0.000", -0.0, kAll, kEof},
      {"000.000", 0.0, kAll, kEof},
      {"-." + zeros(400), -0.0, kAll, kEof},
      {"0e5", 0.0, kAll, kEof},
      {"-0e-999", -0.0, kAll, kEof},
      {"0e1234567890", 0.0, kAll, kEof},
      {"0.000123", 0.000123, kAll, kEof},
  });
}

// Of the exponent, leading zeros count as one and 8 digits are kept; the
// rest are taken and dropped.
TEST(ReadNumber, ExponentDigits) {
  check({
      {"1e0000000002", 100.0, kAll, kEof},
      {"1e-0000000002", 0.01, kAll, kEof},
      {"1e000", 1.0, kAll, kEof},
      {"1e00000000000000000000", 1.0, kAll, kEof},
      {"1e1234567890", kUnchanged, kAll, kEofFail},
      {"1e-1234567890", kUnchanged, kAll, kEofFail},
      {"0.1e000000000000000000000000000309", 1e308, kAll, kEof},
  });
}

// 36 significant digits are kept.  The 36th decides these two: 1 + 2^-53
// lies halfway between 1 and the next double, and its 36-digit start is
// below that point, so the first case reads 1; a 9 in the 36th place is
// above it.  Digits past the 36th change nothing in the fraction.
TEST(ReadNumber, ThirtySixDigits) {
  const std::string half = "1.00000000000000011102230246251565404236316680908203125";
  check({
      {half, 1.0, kAll, kEof},
      {half + "1", 1.0, kAll, kEof},
      {"1.00000000000000011102230246251565409", 0x1.0000000000001p+0, kAll, kEof},
      {"1.00000000000000011102230246251565409" + std::string(100, '9'), 0x1.0000000000001p+0, kAll,
       kEof},
  });
}

// Short mantissas times exact powers of ten take one rounded multiplication
// or division.  In an 80-bit x87 register the product would round twice,
// and the first case would come out one below.
TEST(ReadNumber, ShortMantissas) {
  check({
      {"5477741482250470e20", fromBits(0x475A5FD671136079), kAll, kEof},
      {"1e23", fromBits(0x44B52D02C7E14AF6), kAll, kEof},
      {"123456789e30", fromBits(0x47D7383A694E0C79), kAll, kEof},
      {"9007199254740993", fromBits(0x4340000000000000), kAll, kEof},
      {"4503599627370497.5", fromBits(0x4330000000000002), kAll, kEof},
      {"9007199254740993e-22", fromBits(0x3EAE392010175EE7), kAll, kEof},
  });
}

// Integer digits past the 36th and zeros after the point before the first
// significant digit are powers of ten applied one rounded step at a time,
// which can differ from the nearest double of the whole text.
TEST(ReadNumber, ScaleSteps) {
  check({
      // 1e35 * 10: the nearest double of 1e36 is 0x4693B8B5B5056E17.
      {"1" + zeros(36), fromBits(0x476812F9CF7920E2), kAll, kEof},
      {"1" + zeros(36) + ".99", fromBits(0x476812F9CF7920E2), kAll, kEof},
      {"1" + zeros(36) + "e-300", fromBits(0x09201F4D0FF10390), kAll, kEof},
      // 0.07 / 10: one above the nearest double of 0.007, 0x3F7CAC083126E979.
      {"0.007", fromBits(0x3F7CAC083126E97A), kAll, kEof},
      {".007", fromBits(0x3F7CAC083126E97A), kAll, kEof},
      {"0.00000" + std::string(40, '1'), fromBits(0x3EB2A42F961F79BA), kAll, kEof},
      {"0." + zeros(100) + "1e90", fromBits(0x3DA5FD7FE1796492), kAll, kEof},
      {"1" + zeros(308), fromBits(0x7FE1CCF385EBC89F), kAll, kEof},
  });
}

// Too large, or zero from a non-zero digit, fails; a subnormal is a value.
TEST(ReadNumber, Range) {
  check({
      {"1e309", kUnchanged, kAll, kEofFail},
      {"-1e309 ", kUnchanged, 6, kFail},
      {"1e-400", kUnchanged, kAll, kEofFail},
      {"1.7976931348623157e308", 0x1.fffffffffffffp+1023, kAll, kEof},
      {"1.7976931348623159e308", kUnchanged, kAll, kEofFail},
      {"1e-310", 1e-310, kAll, kEof},
      {"4.9406564584124654e-324", fromBits(1), kAll, kEof},
      {"2.4703282292062328e-324", fromBits(1), kAll, kEof},
      {"2.4703282292062327e-324", kUnchanged, kAll, kEofFail},
      {"1" + zeros(400), kUnchanged, kAll, kEofFail},
      {"1" + zeros(309), kUnchanged, kAll, kEofFail},
      {"." + zeros(400) + "1", kUnchanged, kAll, kEofFail},
      {"0." + zeros(322) + "5", fromBits(10), kAll, kEof},
      {"0." + zeros(323) + "5", fromBits(1), kAll, kEof},
      {"0." + zeros(323) + "25", kUnchanged, kAll, kEofFail},
  });
}

// Just below and just above the halfway points (k + 1/2) * 2^-1074 between
// the smallest subnormals, with either sign: the sign must not change how
// the magnitude rounds, nor be lost when it rounds to the smallest value.
// Below the first point the value is zero, out of range.
TEST(ReadNumber, SubnormalHalfways) {
  check({
      {"2.4703282292062327208e-324", kUnchanged, kAll, kEofFail},
      {"-2.4703282292062327208e-324", kUnchanged, kAll, kEofFail},
      {"2.4703282292062327209e-324", fromBits(0x0000000000000001), kAll, kEof},
      {"-2.4703282292062327209e-324", fromBits(0x8000000000000001), kAll, kEof},
      {"7.4109846876186981626e-324", fromBits(0x0000000000000001), kAll, kEof},
      {"-7.4109846876186981626e-324", fromBits(0x8000000000000001), kAll, kEof},
      {"7.4109846876186981627e-324", fromBits(0x0000000000000002), kAll, kEof},
      {"-7.4109846876186981627e-324", fromBits(0x8000000000000002), kAll, kEof},
      {"1.2351641146031163604e-323", fromBits(0x0000000000000002), kAll, kEof},
      {"-1.2351641146031163604e-323", fromBits(0x8000000000000002), kAll, kEof},
      {"1.2351641146031163605e-323", fromBits(0x0000000000000003), kAll, kEof},
      {"-1.2351641146031163605e-323", fromBits(0x8000000000000003), kAll, kEof},
      {"1.7292297604443629046e-323", fromBits(0x0000000000000003), kAll, kEof},
      {"-1.7292297604443629046e-323", fromBits(0x8000000000000003), kAll, kEof},
      {"1.7292297604443629047e-323", fromBits(0x0000000000000004), kAll, kEof},
      {"-1.7292297604443629047e-323", fromBits(0x8000000000000004), kAll, kEof},
      // All 36 kept digits, the halfway's first 36 and one above them.
      {"-7.41098468761869816264853189302332058e-324", fromBits(0x8000000000000001), kAll, kEof},
      {"-7.41098468761869816264853189302332059e-324", fromBits(0x8000000000000002), kAll, kEof},
  });
}

// A stream buffer that makes a long text without holding it.
class LongBuf : public std::streambuf {
 public:
  LongBuf(std::string head, char fill, std::size_t count, std::string tail)
      : head_(std::move(head)), tail_(std::move(tail)), fills_(65536, fill), count_(count) {}

 protected:
  // The fill comes from one chunk written once, handed out again and again.
  int_type underflow() override {
    if (!head_.empty()) {
      handOut(head_);
    } else if (count_ > 0) {
      const std::size_t size = count_ < fills_.size() ? count_ : fills_.size();
      count_ -= size;
      setg(&fills_[0], &fills_[0], &fills_[0] + size);
    } else if (!tail_.empty()) {
      handOut(tail_);
    } else {
      return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
  }

 public:
  // Characters not yet handed out, or handed out and not yet taken.
  std::size_t left() const {
    return static_cast<std::size_t>(egptr() - gptr()) + head_.size() + count_ + tail_.size();
  }

 private:
  // Hands out PART whole, once.
  void handOut(std::string& part) {
    chunk_ = std::move(part);
    part.clear();
    setg(&chunk_[0], &chunk_[0], &chunk_[0] + chunk_.size());
  }

  std::string head_, tail_, chunk_, fills_;
  std::size_t count_;
};

// Fields far longer than anything kept: the counts must not wrap and the
// steps must stop once the value can no longer change.
TEST(ReadNumber, LongFields) {
  constexpr std::size_t kLong = 5'000'000;
  struct LongCase {
    const char* head;
    char fill;
    const char* tail;
    std::optional<double> value;
    State state;
  } cases[] = {
      {"", '0', "5 ", 5.0, kGood},
      {"-0.", '0', "", -0.0, kEof},
      {"0.", '0', "1x", kUnchanged, kFail},
      {"1", '0', "", kUnchanged, kEofFail},
      {"1.", '7', "e-1", 0.177777777777777777777777777777777777, kEof},
      {"1e", '0', "2", 100.0, kEof},
  };
  for (const LongCase& c : cases) {
    LongBuf buf(c.head, c.fill, kLong, c.tail);
    std::istream in(&buf);
    verify(
        in, [&buf] { return buf.left(); }, {c.value, std::nullopt, c.state},
        c.head + std::string(1, c.fill) + "..." + c.tail);
  }
}

// Fields of more than 2^31 characters, as a pipe can bring: a count of
// them kept in an int would wrap, and the text kept would run past its
// buffer.  Each field is 2^31 + 100 characters of one kind between a head
// and a tail.  Each case is a test of its own (about a second here, ten
// under the sanitizers, a minute under an emulator), so that a parallel
// run takes them side by side.  Where the environment names a reason in
// APSOLUTNA_SKIP_LONG_READS, they skip with it: CI sets it under an
// emulator, as this machine's processor runs them at both word sizes.
struct HugeCase {
  const char* what;
  const char* head;
  char fill;
  const char* tail;
  std::optional<double> value;
  std::size_t untaken;  // characters of the tail left unread
  State state;
};

// Names the case in the test's name.
void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.what; }

class HugeFields : public testing::TestWithParam<HugeCase> {};

TEST_P(HugeFields, ReadToTheirEnd) {
  constexpr std::size_t kHuge = (std::size_t{1} << 31) + 100;
  if (const char* why = std::getenv("APSOLUTNA_SKIP_LONG_READS"); why != nullptr && *why != '\0') {
    GTEST_SKIP() << why;
  }
  const HugeCase& c = GetParam();
  LongBuf buf(c.head, c.fill, kHuge, c.tail);
  std::istream in(&buf);
  verify(in, [&buf] { return buf.left(); }, {c.value, c.untaken, c.state}, c.what);
}

INSTANTIATE_TEST_SUITE_P(
    ReadNumber, HugeFields,
    testing::Values(HugeCase{"exponent digits", "0e", '9', " ", 0.0, 1, kGood},
                    HugeCase{"exponent digits, out of range", "1e", '1', "x", kUnchanged, 1, kFail},
                    HugeCase{"negative exponent digits", "-5e-", '1', "", kUnchanged, 0, kEofFail},
                    HugeCase{"exponent zeros", "2.5e", '0', "1x", 25.0, 1, kGood},
                    HugeCase{"integer digits", "", '1', "x", kUnchanged, 1, kFail},
                    HugeCase{"zeros after the point", "-0.", '0', "", -0.0, 0, kEof},
                    HugeCase{"zeros after the point, then a digit", "0.", '0', "7", kUnchanged, 0,
                             kEofFail},
                    HugeCase{"fraction digits", "1.", '7', "e-1",
                             0.177777777777777777777777777777777777, 0, kEof}));

// A stream buffer that counts its flushes.
class FlushCount : public std::streambuf {
 public:
  int flushes = 0;

 protected:
  int sync() override {
    ++flushes;
    return 0;
  }
};

TEST(ReadNumberStream, FlagsAlreadySetFailAtOnce) {
  for (State before : {kEof, kFail, State(std::ios_base::badbit)}) {
    FlushCount out;
    std::ostream tied(&out);
    std::istringstream in(" 42");
    in.tie(&tied);
    in.setstate(before);
    double target = fromBits(kSentinel);
    numtext::readNumber(in, target);
    EXPECT_EQ(in.rdstate(), before | kFail) << "flags before: " << before;
    EXPECT_EQ(toBits(target), kSentinel);
    EXPECT_EQ(out.flushes, 0);
    EXPECT_EQ(rest(in), " 42");
  }
}

TEST(ReadNumberStream, FlushesTheTiedStreamFirst) {
  for (const char* input : {"42", "", "x"}) {
    FlushCount out;
    std::ostream tied(&out);
    std::istringstream in(input);
    in.tie(&tied);
    double target = 0;
    numtext::readNumber(in, target);
    EXPECT_EQ(out.flushes, 1) << "input \"" << input << "\"";
  }
}

TEST(ReadNumberStream, SkipsWhiteSpaceWithoutSkipws) {
  std::istringstream in("  8");
  in.unsetf(std::ios_base::skipws);
  double target = 0;
  numtext::readNumber(in, target);
  EXPECT_EQ(target, 8.0);
}

// A comma for a decimal point, and grouping, in the stream's locale.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(ReadNumberStream, IgnoresTheLocale) {
  std::istringstream in("1.500,25");
  in.imbue(std::locale(std::locale::classic(), new CommaPoint));
  double target = 0;
  numtext::readNumber(in, target);
  EXPECT_EQ(toBits(target), toBits(1.5));
  EXPECT_EQ(rest(in), ",25");
}

// The C library's locale as well: under one whose decimal point is a comma,
// a conversion through the C library would stop at the point.  The texts
// are long enough to pass by the exact short route.
TEST(ReadNumberStream, IgnoresTheCLibraryLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no de_DE.UTF-8 locale: the build makes one in tests/locale where "
                    "it finds localedef and the sources of the Debian package locales";
  }
  if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
    std::setlocale(LC_ALL, before.c_str());
    GTEST_SKIP() << "the C library's de_DE.UTF-8 locale keeps the decimal point "
                    "(some C libraries have no other)";
  }
  std::istringstream in("2.50000000000000000001 0.1000000000000000055511151231257827");
  double a = 0;
  double b = 0;
  numtext::readNumber(numtext::readNumber(in, a), b);
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(describe(toBits(a)), describe(toBits(2.5)));
  EXPECT_EQ(describe(toBits(b)), describe(toBits(0.1)));
  EXPECT_EQ(in.rdstate(), kEof);
}

// A stream buffer whose source breaks after a few characters.
class BreakingBuf : public std::streambuf {
 protected:
  int_type underflow() override {
    if (given_++ == 0) {
      setg(text_, text_, text_ + 2);
      return traits_type::to_int_type('1');
    }
    throw std::runtime_error("device gone");
  }

 private:
  char text_[3] = "12";
  int given_ = 0;
};

TEST(ReadNumberStream, ABufferThatThrowsSetsBadbit) {
  BreakingBuf buf;
  std::istream in(&buf);
  double target = fromBits(kSentinel);
  EXPECT_NO_THROW(numtext::readNumber(in, target));
  EXPECT_TRUE(in.bad());
  EXPECT_EQ(toBits(target), kSentinel);
}

TEST(ReadNumberStream, ReadsOneNumberAfterAnother) {
  std::istringstream in("1 -2.5\n3e1 x");
  double a = 0, b = 0, c = 0, d = fromBits(kSentinel);
  numtext::readNumber(numtext::readNumber(numtext::readNumber(in, a), b), c);
  numtext::readNumber(in, d);
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(b, -2.5);
  EXPECT_EQ(c, 30.0);
  EXPECT_EQ(toBits(d), kSentinel);
  EXPECT_EQ(in.rdstate(), kFail);
}

}  // namespace
