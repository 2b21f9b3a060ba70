"""Exact reference of the two number texts of the console dialogue.

read_number() follows the reader's field rules step by step and
format_number() writes a binary64 value with six significant digits.  Every
value is an exact fraction; every rounding to binary64 is done here by hand,
to nearest, ties to even.  Nothing of the library under test is used, and
no floating-point arithmetic of the host takes part.
"""

from dataclasses import dataclass
from fractions import Fraction
from typing import Optional

# binary64: 1 sign bit, 11 exponent bits, 52 fraction bits.
FRACTION_BITS = 52
EXPONENT_BIAS = 1023
MIN_NORMAL_EXPONENT = -1022
MAX_EXPONENT = 1023
SIGN_BIT = 1 << 63
INF_BITS = 0x7FF << FRACTION_BITS

MANTISSA_DIGITS = 36   # significant mantissa digits the reader keeps
EXPONENT_DIGITS = 8    # significant exponent digits the reader keeps
WHITE_SPACE = " \t\n\v\f\r"
DIGITS = "0123456789"


# ---------------------------------------------------------------- binary64

def round_to_binary64(q: Fraction) -> int:
    """Bits of the binary64 value nearest to q >= 0, ties to even.

    Gives the bits of infinity when q rounds beyond the largest finite value
    and 0 when it rounds below half the smallest subnormal value.
    """
    return round_ratio(q.numerator, q.denominator)


def round_ratio(num: int, den: int) -> int:
    """round_to_binary64(num / den) for integers num >= 0, den > 0."""
    if num == 0:
        return 0
    # Find e with 2**e <= num / den < 2**(e + 1).
    e = num.bit_length() - den.bit_length()
    if (num < den << e) if e >= 0 else (num << -e < den):
        e -= 1
    if e > MAX_EXPONENT:
        return INF_BITS
    # Weight of the last significand bit: normal values keep 53 bits,
    # subnormal values share the weight of the smallest normal exponent.
    quantum = max(e, MIN_NORMAL_EXPONENT) - FRACTION_BITS
    if quantum >= 0:
        a, b = num, den << quantum
    else:
        a, b = num << -quantum, den
    n, rest = divmod(a, b)          # num / den = (n + rest / b) quanta
    if 2 * rest > b or (2 * rest == b and n % 2 == 1):
        n += 1
    if e < MIN_NORMAL_EXPONENT:
        return n                    # subnormal; 2**52 quanta is the smallest normal
    # A carry to 2**53 quanta moves into the next exponent, up to infinity.
    return ((e + EXPONENT_BIAS) << FRACTION_BITS) + n - (1 << FRACTION_BITS)


def binary64_parts(bits: int):
    """(m, q) with the finite magnitude of bits equal to m * 2**q."""
    exponent_field = (bits >> FRACTION_BITS) & 0x7FF
    fraction = bits & ((1 << FRACTION_BITS) - 1)
    assert exponent_field != 0x7FF, "not finite"
    if exponent_field == 0:
        return fraction, 1 - EXPONENT_BIAS - FRACTION_BITS
    return fraction | (1 << FRACTION_BITS), exponent_field - EXPONENT_BIAS - FRACTION_BITS


def times_ten(bits: int, up: bool) -> int:
    """One scale step: the value times 10 (up) or divided by 10, rounded."""
    m, q = binary64_parts(bits)
    num, den = (m << q, 1) if q >= 0 else (m, 1 << -q)
    return round_ratio(num * 10, den) if up else round_ratio(num, den * 10)


def binary64_value(bits: int) -> Fraction:
    """Exact magnitude of finite bits (the sign bit is ignored)."""
    m, q = binary64_parts(bits)
    return Fraction(m << q) if q >= 0 else Fraction(m, 1 << -q)


def decimal_nearest(digits: int, exponent: int) -> int:
    """Bits of the binary64 value nearest to digits * 10**exponent (digits >= 0)."""
    if digits == 0:
        return 0
    count = len(str(digits))
    # The value lies in [10**(count - 1 + exponent), 10**(count + exponent)).
    if count - 1 + exponent > 309:
        return INF_BITS             # at least 1e309: beyond the largest value
    if count + exponent < -330:
        return 0                    # below 1e-330: under half the smallest subnormal
    if exponent >= 0:
        return round_ratio(digits * 10 ** exponent, 1)
    return round_ratio(digits, 10 ** -exponent)


# ---------------------------------------------------------------- reading

@dataclass
class ReadResult:
    bits: Optional[int]   # value stored, None when the target stays untouched
    taken: int            # characters taken from the input
    eof: bool
    fail: bool
    field: str = ""       # the field text kept (for diagnostics)
    scale: int = 0        # the scale left to apply (for diagnostics)


class Input:
    """The input seen through one character of look-ahead."""

    def __init__(self, data: bytes):
        self.data = data
        self.pos = 0
        self.last_look_at_end = False

    def peek(self) -> str:
        """The next character, or "" at the end of the input; takes nothing."""
        self.last_look_at_end = self.pos >= len(self.data)
        return "" if self.last_look_at_end else chr(self.data[self.pos])

    def take(self) -> None:
        self.pos += 1


def is_digit(c: str) -> bool:
    return c != "" and c in DIGITS


def read_number(data: bytes) -> ReadResult:
    """What the reader does with a stream holding data and no flag set."""
    inp = Input(data)

    # Stage 1: skip white space; the input may end there.
    while inp.peek() != "" and inp.peek() in WHITE_SPACE:
        inp.take()
    if inp.peek() == "":
        return ReadResult(None, inp.pos, eof=True, fail=True)

    # Stage 2: gather the field text.
    field = ""
    scale = 0
    kept = 0          # significant mantissa digits retained
    seen = False      # the seen-digit mark

    # 1. Sign.
    if inp.peek() in ("+", "-"):
        field += inp.peek()
        inp.take()
    # 2. Integer digits.
    while is_digit(inp.peek()):
        d = inp.peek()
        inp.take()
        seen = True
        if d == "0" and kept == 0:
            continue                      # a leading zero is dropped
        if kept < MANTISSA_DIGITS:
            field += d
            kept += 1
        else:
            scale += 1                    # from the 37th digit on
    # 3. An all-zero integer part stands as one 0.
    if seen and kept == 0:
        field += "0"
    # 4. Decimal point.
    if inp.peek() == ".":
        field += "."
        inp.take()
    # 5. Zeros before the first significant digit.
    if kept == 0:
        while inp.peek() == "0":
            inp.take()
            seen = True
            scale -= 1
        if scale < 0:
            field += "0"
            scale += 1
    # 6. Fraction digits; beyond the 36th they are dropped.
    while is_digit(inp.peek()):
        d = inp.peek()
        inp.take()
        seen = True
        if kept < MANTISSA_DIGITS:
            field += d
            kept += 1
    # 7. Exponent.
    if seen and inp.peek() in ("e", "E"):
        inp.take()
        field += "e"
        seen = False
        exponent_kept = 0
        if inp.peek() in ("+", "-"):
            field += inp.peek()
            inp.take()
        zeros = False
        while inp.peek() == "0":
            inp.take()
            seen = True
            zeros = True
        if zeros:
            field += "0"
        while is_digit(inp.peek()):
            d = inp.peek()
            inp.take()
            seen = True
            if exponent_kept < EXPONENT_DIGITS:
                field += d
                exponent_kept += 1
    # 8. Without a digit at the end the field is rejected.
    if not seen:
        field = ""

    # Stage 3: conversion and result.
    eof = inp.last_look_at_end
    if field == "":
        return ReadResult(None, inp.pos, eof=eof, fail=True, field=field, scale=scale)
    negative, bits, nonzero_digit = convert_field(field)
    steps = scale
    # Scale steps, each rounded to binary64.  Zero and infinity stay as they
    # are under every further step, so the steps stop there.
    while steps > 0 and bits not in (0, INF_BITS):
        bits = times_ten(bits, up=True)
        steps -= 1
    while steps < 0 and bits not in (0, INF_BITS):
        bits = times_ten(bits, up=False)
        steps += 1
    out_of_range = bits == INF_BITS or (bits == 0 and nonzero_digit)
    if out_of_range:
        return ReadResult(None, inp.pos, eof=eof, fail=True, field=field, scale=scale)
    return ReadResult(bits | (SIGN_BIT if negative else 0), inp.pos, eof=eof,
                      fail=False, field=field, scale=scale)


def convert_field(field: str):
    """(negative, magnitude bits, has a non-zero mantissa digit) of a field text."""
    negative = field.startswith("-")
    body = field.lstrip("+-")
    mantissa, _, exponent_text = body.partition("e")
    integer_part, _, fraction_part = mantissa.partition(".")
    digits = integer_part + fraction_part
    exponent = int(exponent_text) if exponent_text else 0
    bits = decimal_nearest(int(digits), exponent - len(fraction_part))
    return negative, bits, any(d != "0" for d in digits)


# ---------------------------------------------------------------- writing

def decimal_exponent(x: Fraction) -> int:
    """E with 10**E <= x < 10**(E + 1), for x > 0."""
    e = len(str(x.numerator)) - len(str(x.denominator))
    # x lies in (10**(e - 1), 10**(e + 1)).
    return e if x >= Fraction(10) ** e else e - 1


def expansion17(x: Fraction):
    """(17 digits, E): x to 17 significant digits, the 17th rounded half up on the 18th."""
    e = decimal_exponent(x)
    eighteen = (x * Fraction(10) ** (17 - e)).__floor__()   # 18 digits, truncated
    seventeen = eighteen // 10 + (1 if eighteen % 10 >= 5 else 0)
    if seventeen == 10 ** 17:                             # carry out of the first digit
        seventeen //= 10
        e += 1
    return str(seventeen), e


def format_number(bits: int) -> str:
    """The text of the binary64 value with these bits."""
    sign = "-" if bits & SIGN_BIT else ""
    magnitude = bits & ~SIGN_BIT
    if magnitude > INF_BITS:
        return "nan"
    if magnitude == INF_BITS:
        return sign + "inf"
    if magnitude == 0:
        return sign + "0"

    digits17, e = expansion17(binary64_value(magnitude))
    # Six digits, rounded half up on the seventh of the 17.
    six = int(digits17[:6])
    if digits17[6] >= "5":
        six += 1
        if six == 10 ** 6:
            six = 10 ** 5
            e += 1
    digits = str(six)

    if e < -4 or e >= 6:
        text = strip_zeros(digits[0] + "." + digits[1:])
        return sign + text + "e" + ("+" if e >= 0 else "-") + str(abs(e)).zfill(3)
    if e >= 0:
        return sign + strip_zeros(digits[:e + 1] + "." + digits[e + 1:])
    return sign + strip_zeros("0." + "0" * (-e - 1) + digits)


def strip_zeros(text: str) -> str:
    """Drops the zeros at the end of the digits after the point, and a bare point."""
    return text.rstrip("0").rstrip(".")


def exact_decimal(bits: int, digits: int = 17) -> str:
    """A value for messages: its sign and first digits of the exact expansion."""
    sign = "-" if bits & SIGN_BIT else ""
    magnitude = bits & ~SIGN_BIT
    if magnitude >= INF_BITS:
        return format_number(bits)
    if magnitude == 0:
        return sign + "0"
    x = binary64_value(magnitude)
    e = decimal_exponent(x)
    d = str((x * Fraction(10) ** (digits - 1 - e)).__floor__())
    return f"{sign}{d[0]}.{d[1:]}e{e}"
