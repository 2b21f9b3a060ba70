// numtext: the two number texts of the console dialogue.
//
// readNumber reads one decimal number from a stream by a fixed grammar and
// formatNumber writes a double as six significant digits.  Both are exact:
// the value stored and the text written are decided by the rules below, down
// to the last bit and the last character, and do not depend on the locale or
// on the stream's format flags.
#ifndef NUMTEXT_NUMTEXT_HPP
#define NUMTEXT_NUMTEXT_HPP

#include <istream>
#include <string>

namespace numtext {

// Reads one decimal number from `in` into `target`.
//
// If `in` has any state flag set, sets failbit and returns.  Otherwise flushes
// in.tie(), skips white space (space, \t, \n, \v, \f, \r; always, whatever
// the skipws flag says) and gathers the field
//
//   [+-] digits [. digits] [(e|E) [+-] digits]
//
// in which at least one mantissa digit is needed, the point may stand first
// or last, and an exponent letter counts only when a digit came before it
// and a digit follows it (after its optional sign).  Only the characters of
// the field are taken; the first one that does not fit stays in the stream.
//
// Of the mantissa, leading zeros are dropped and 36 significant digits are
// kept.  Integer digits beyond the 36th each multiply the result by ten, and
// so do zeros between the point and the first significant digit divide it,
// one step at a time with binary64 rounding after every step; fraction digits
// beyond the 36th are dropped.  Of the exponent, leading zeros are dropped and
// 8 digits are kept.  The kept text is converted to the nearest double.
//
// On success the value is stored in `target`.  The read fails (failbit set,
// `target` unchanged, the characters taken stay taken) when the input ends
// before the field, when the field has no digit or its exponent letter no
// digit, when the value overflows, or when the mantissa has a non-zero digit
// but the value is zero.  Subnormal values are stored.  eofbit is set when the
// input ended at the last look.  Nothing is thrown unless the caller enabled
// exceptions on `in`; an exception from the stream buffer sets badbit.
// The state used is a few bytes, whatever the length of the field.
//
//   "-12.5e1x"        -> -125, "x" left unread
//   "  +.5\n"         -> 0.5, "\n" left unread
//   "007"             -> 7, eofbit
//   "1,5"             -> 1, ",5" left unread
//   "0x10"            -> 0, "x10" left unread
//   "-0"              -> -0.0
//   "1e0000000002"    -> 100
//   "1e+"             -> fails, "1e+" taken
//   "e5"              -> fails, nothing taken
//   "1e309", "1e-400" -> fails
//   "1e-310"          -> 1e-310 (subnormal)
std::istream& readNumber(std::istream& in, double& target);

// Writes `value` with six significant digits.
//
// The value is expanded to 17 significant digits, the 17th rounded half up,
// and the first six of those digits are rounded half up on the seventh.  With
// E the decimal exponent of the first digit after rounding, the fixed form
// is written for -4 <= E < 6 and the scientific form otherwise, whose exponent
// has a sign and exactly three digits.  Trailing zeros after the point go, and
// the point with them when no digit is left.  A set sign bit writes "-", also
// for zero.  Infinities give "inf" and "-inf", NaN gives "nan".  A finite
// value gives at most 13 characters.
//
//   2.5                     -> "2.5"
//   3.14159265              -> "3.14159"
//   0.1234565               -> "0.123457" (17 digits: 0.12345650000000000)
//   9.9999996               -> "10"
//   9.999996e5              -> "1e+006"
//   1e-4                    -> "0.0001"
//   -1.5e-5                 -> "-1.5e-005"
//   1.7976931348623157e308  -> "1.79769e+308"
//   -0.0                    -> "-0"
std::string formatNumber(double value);

// Names the conversion that readNumber was compiled with for the texts its
// exact short route leaves: the C++ library's or fast_float, with its
// version.  Both give the same bits; the name tells a build which one it has.
//
//   the C++ library's from_chars   -> "std::from_chars"
//   fast_float of version X.Y.Z    -> "fast_float X.Y.Z"
const char* conversionName();

}  // namespace numtext

#endif  // NUMTEXT_NUMTEXT_HPP
