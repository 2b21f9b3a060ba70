"""Differential test of the number texts against the exact reference.

Generates read and format cases from a fixed seed (and, given --corpus, the
decimal texts of a conversion corpus), runs them through the probe built
from the library, computes each expected result with numtext_reference, and
compares bits, characters taken, flags and texts.  Prints the first
mismatches in hex and decimal and exits 1 when there is any; exits 77 when
the corpus named is absent.

Given --cache FOLDER (or APSOLUTNA_DIFFERENTIAL_CACHE), the cases and their
expected results are kept there, under a name made of everything they come
from (this file, the reference, the Python, the seed and counts or the
corpus), so that the runs of many builds compute them once: only the
probe's side runs again.

The cases run in --jobs worker processes (or APSOLUTNA_DIFFERENTIAL_JOBS),
by default one for each processor that this process may run on.
"""

import argparse
import hashlib
import multiprocessing
import os
import pickle
import random
import subprocess
import sys
import time
from fractions import Fraction

import numtext_reference as ref

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import not_run  # noqa: E402

SENTINEL = 0x7FF8DEADBEEFCAFE   # the probe's target before the read
SKIP = 77


# ---------------------------------------------------------------- read cases

class ReadCases:
    """Texts for the reader, covering each branch of its grammar."""

    JUNK = ["", "", "", "\n", " ", "x", "e", "E", ".", "+", "-", ",5", "e+",
            "E-x", "..", "0x1", "\x00", "\xff", "e5", ".5"]
    SPACE = ["", "", "", " ", "  ", "\t", "\n", "\r\n", " \v\f\r\t"]

    def __init__(self, rng: random.Random):
        self.rng = rng

    def digits(self, n: int, first_nonzero: bool = False) -> str:
        """n digits: uniform, or runs of nines or zeros."""
        rng = self.rng
        style = rng.random()
        if style < 0.6:
            s = "".join(rng.choice("0123456789") for _ in range(n))
        elif style < 0.8:
            s = "".join(rng.choice("99999990") for _ in range(n))
        else:
            s = "".join(rng.choice("00000001") for _ in range(n))
        if first_nonzero and s and s[0] == "0":
            s = rng.choice("123456789") + s[1:]
        return s

    def length(self) -> int:
        """A digit count, from 1 to past the 36 kept."""
        rng = self.rng
        r = rng.random()
        if r < 0.5:
            return rng.randint(1, 8)
        if r < 0.8:
            return rng.randint(9, 30)
        if r < 0.97:
            return rng.randint(31, 45)
        return rng.randint(46, 120)

    def grammar(self) -> str:
        """A text built from the grammar's parts, most of them well formed."""
        rng = self.rng
        text = rng.choice(self.SPACE) + rng.choice(["", "", "+", "-"])
        r = rng.random()
        if r < 0.2:
            integer = ""
        elif r < 0.3:
            integer = "0" * rng.randint(1, 6)
        elif r < 0.45:
            integer = "0" * rng.randint(1, 4) + self.digits(self.length(), True)
        else:
            integer = self.digits(self.length(), True)
        text += integer
        if rng.random() < 0.55:
            text += "."
            r = rng.random()
            if r < 0.2:
                pass
            elif r < 0.35:
                text += "0" * rng.randint(1, 40) + self.digits(self.length())
            elif r < 0.37:
                text += "0" * rng.randint(280, 420) + self.digits(rng.randint(1, 40))
            elif r < 0.45:
                text += "0" * rng.randint(1, 10)
            else:
                text += self.digits(self.length())
        if rng.random() < 0.6:
            text += self.exponent()
        return text + rng.choice(self.JUNK)

    def exponent(self) -> str:
        rng = self.rng
        text = rng.choice("eE") + rng.choice(["", "", "+", "-"])
        text += "0" * rng.choice([0, 0, 0, 1, 2, 9, 12])
        r = rng.random()
        if r < 0.08:
            pass                                      # no exponent digits
        elif r < 0.7:
            text += str(rng.randint(0, 340))
        elif r < 0.85:
            text += self.digits(rng.randint(1, 12))   # past the 8 kept
        else:
            text += str(rng.randint(280, 420))
        return text

    def soup(self) -> str:
        """Short runs of the grammar's characters in any order."""
        rng = self.rng
        alphabet = "0123456789000+-..eeE \t\nx"
        return "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 9)))

    def raw_bytes(self) -> bytes:
        rng = self.rng
        return bytes(rng.randrange(256) for _ in range(rng.randint(0, 6)))

    def near(self) -> str:
        """A decimal text close to a binary64 value or to a halfway point."""
        rng = self.rng
        bits = random_finite(rng)
        if bits == 0:
            bits = 1
        lo = ref.binary64_value(bits)
        if rng.random() < 0.7 and bits + 1 < ref.INF_BITS:
            x = (lo + ref.binary64_value(bits + 1)) / 2    # the halfway point
        elif bits > 1:
            x = (lo + ref.binary64_value(bits - 1)) / 2
        else:
            x = lo
        n = rng.choice([15, 16, 17, 17, 18, 20, 25, 30, 35, 36, 36, 37, 38, 40, 50, 80])
        e = ref.decimal_exponent(x)
        d = (x * Fraction(10) ** (n - 1 - e)).__floor__() + rng.choice([-1, 0, 0, 1, 2])
        return rng.choice(["", "-", "+"]) + decimal_text(rng, str(d), e) + rng.choice(self.JUNK)

    def boundary(self) -> str:
        """Texts at the ends of the range, in the reader's forms."""
        rng = self.rng
        anchors = [ref.INF_BITS - 1, ref.INF_BITS - 2, 1, 2, 3, 1 << 52, (1 << 52) - 1,
                   (1 << 52) + 1, 0x0010000000000000]
        bits = rng.choice(anchors)
        x = ref.binary64_value(bits)
        if rng.random() < 0.5:
            # Halfway to the next value; past the largest, that is 2**1024.
            following = Fraction(2) ** 1024 if bits + 1 == ref.INF_BITS else ref.binary64_value(bits + 1)
            x = (x + following) / 2
        if rng.random() < 0.2:
            x = Fraction(1, 1 << 1075) * rng.choice([1, 1, 2, 3])   # around the halfway to the smallest
        n = rng.choice([16, 17, 20, 36, 37, 40])
        e = ref.decimal_exponent(x)
        d = (x * Fraction(10) ** (n - 1 - e)).__floor__() + rng.choice([-1, 0, 1])
        return rng.choice(["", "-"]) + decimal_text(rng, str(d), e)

    def double_rounding(self) -> str:
        """m * 10**e or m / 10**e (m < 2**53, e <= 22) lying so close to a
        halfway point between two doubles that rounding it first to 64 bits
        lands on that point: a product or quotient formed in a wider format
        and then rounded to binary64 gives the wrong neighbour."""
        rng = self.rng
        while True:
            e = rng.randint(1, 22)
            odd = 5 ** e
            if rng.random() < 0.5:
                # m * 5**e: its bits below the halfway bit nearly 100...0.
                t = (2 ** 53 * odd).bit_length() - 54
                window = 1 << max(t - 12, 0)
                delta = rng.randint(-window, window)
                residue = ((1 << t) + delta) * pow(odd, -1, 1 << (t + 1)) % (1 << (t + 1))
                m = residue + rng.randrange(max(1, (1 << 53) >> (t + 1))) * (1 << (t + 1))
                num, den, exponent = m * 10 ** e, 1, e
            else:
                # m / 5**e: m just off the 54-bit odd multiple h * 5**e / 2**t.
                t = ((1 << 54) * odd).bit_length() - 54
                window = 1 << max(t - 13, 0)
                delta = rng.randint(-window, window) | 1
                h = delta * pow(odd, -1, 1 << t) % (1 << t)
                h += rng.randrange((1 << 53) >> t, (1 << 54) >> t) << t
                m = (h * odd + (1 << (t - 1))) >> t if t > 0 else h * odd
                num, den, exponent = m, 10 ** e, -e
            if 0 < m < 1 << 53 and ref.round_ratio(num, den) != ref.round_ratio(
                    *round_ratio_bits(num, den, 64)):
                d = str(m)
                return decimal_text(rng, d, len(d) - 1 + exponent)

    def exact_route(self) -> str:
        """A text at the edges of the reader's exact short route, which takes
        an integer mantissa m <= 2**53 times 10**k for k in [-22, 22], or for
        k > 22 while m * 10**(k - 22) stays <= 2**53, and no more than 16
        kept digits.  m is near 2**53 or near 2**53 / 10**j, or has 14 to 16
        digits; k is on either side of -22, of 22, and of the largest k that
        m can take in.  A limit let one step too far gives a mantissa or a
        power of ten that is not exact, two roundings, and a one-ulp miss."""
        rng = self.rng
        r = rng.random()
        if r < 0.3:
            m = (1 << 53) + rng.randint(-2, 2)
        elif r < 0.55:
            m = (1 << 53) // 10 ** rng.randint(1, 3) + rng.randint(-2, 2)
        else:
            n = rng.randint(14, 16)
            m = rng.randint(10 ** (n - 1), 10 ** n - 1)
        most = 22                       # the largest k > 22 m can take in, or 22
        while m * 10 ** (most - 21) <= 1 << 53:
            most += 1
        k = rng.choice([-23, -22, 22, 23, most, most + 1, most + 1])
        d = str(m)
        if rng.random() < 0.3:
            # Zeros after the digits: the same value, 10**t times the
            # mantissa and t off the power (a 16-digit m keeps 17 digits).
            d += "0" * rng.choice([1, 1, 2, 3])
        text = decimal_text(rng, d, len(str(m)) - 1 + k)
        if rng.random() < 0.2:
            text = "0" * rng.randint(1, 3) + text
        return rng.choice(["", "-"]) + text

    def one(self) -> bytes:
        r = self.rng.random()
        if r < 0.01:
            text = self.double_rounding()
        elif r < 0.04:
            text = self.exact_route()
        elif r < 0.45:
            text = self.grammar()
        elif r < 0.75:
            text = self.near()
        elif r < 0.85:
            text = self.boundary()
        elif r < 0.97:
            text = self.soup()
        else:
            return self.raw_bytes()
        return text.encode("latin-1")


def decimal_text(rng: random.Random, d: str, e: int) -> str:
    """The number d[0].d[1:] * 10**e in one of the reader's forms."""
    n = len(d)
    form = rng.random()
    if form < 0.4:
        return d[0] + "." + d[1:] + rng.choice("eE") + str(e)
    if form < 0.6 and (-40 < e < 0 or (-400 < e < 0 and form < 0.42)):
        return "0." + "0" * (-e - 1) + d
    if form < 0.6 and 0 <= e < n - 1:
        return d[:e + 1] + "." + d[e + 1:]
    if form < 0.6 and n - 1 <= e < 400 and (e < 60 or form < 0.42):
        return d + "0" * (e - n + 1)
    if form < 0.8:
        # The point moved k places to the left, the exponent k up.
        k = rng.randint(1, 60)
        return "0." + "0" * (k - 1) + d + "e" + str(e + k)
    # The point moved to the right end, the exponent down.
    return d + "e" + str(e - n + 1)


def round_ratio_bits(num: int, den: int, precision: int):
    """num / den > 0 rounded to precision significant bits, ties to even, as
    a (numerator, denominator) pair; the exponent range is unbounded."""
    e = num.bit_length() - den.bit_length()
    if (num < den << e) if e >= 0 else (num << -e < den):
        e -= 1
    shift = e - precision + 1           # weight of the last kept bit
    a, b = (num, den << shift) if shift >= 0 else (num << -shift, den)
    q, rest = divmod(a, b)
    if 2 * rest > b or (2 * rest == b and q % 2 == 1):
        q += 1
    return (q << shift, 1) if shift >= 0 else (q, 1 << -shift)


def random_finite(rng: random.Random) -> int:
    """Bits of a finite non-negative value: any exponent, often an extreme one."""
    r = rng.random()
    fraction = rng.getrandbits(52)
    if r < 0.1:
        return fraction                             # subnormal
    if r < 0.2:
        return (rng.choice([1, 2, 3, 2044, 2045, 2046]) << 52) | fraction
    return (rng.randint(1, 2046) << 52) | fraction


# ---------------------------------------------------------------- format cases

class FormatCases:
    """Bit patterns for the writer, from every class of double."""

    def __init__(self, rng: random.Random):
        self.rng = rng

    def near_decimal(self, digits: str, e: int) -> int:
        """Bits of the value nearest to digits[0].digits[1:] * 10**e, or a neighbour."""
        bits = ref.decimal_nearest(int(digits), e - len(digits) + 1)
        bits += self.rng.choice([-2, -1, 0, 0, 0, 1, 2])
        return min(max(bits, 1), ref.INF_BITS - 1)

    def six(self) -> str:
        rng = self.rng
        return rng.choice("123456789") + "".join(rng.choice("0123456789") for _ in range(5))

    def exponent(self) -> int:
        rng = self.rng
        return rng.choice([rng.randint(-324, 308), rng.randint(-7, 8), rng.choice([-5, -4, 5, 6])])

    def one(self) -> int:
        rng = self.rng
        r = rng.random()
        if r < 0.15:
            bits = rng.getrandbits(64)                       # anything, NaN included
        elif r < 0.3:
            bits = random_finite(rng)
        elif r < 0.38:
            bits = rng.choice([rng.randint(1, 3000), (1 << 52) - rng.randint(0, 3000),
                               rng.getrandbits(52)])         # subnormals
        elif r < 0.48:
            k = rng.randint(-325, 309)                       # powers of ten, neighbours
            bits = ref.decimal_nearest(1, k) + rng.randint(-3, 3)
            bits = min(max(bits, 0), ref.INF_BITS - 1)
        elif r < 0.63:
            tail = rng.choice(["0" * 10, "".join(rng.choice("0123456789") for _ in range(10)),
                               "0" * 9 + "1", "9" * 10])
            bits = self.near_decimal(self.six() + "5" + tail, self.exponent())   # 5 at the 7th
        elif r < 0.73:
            tail = rng.choice(["4" + "9" * 10, "4" + "9" * 9 + "8", "5" + "0" * 10,
                               "4" + "9" * 11])
            bits = self.near_decimal(self.six() + tail, self.exponent())        # double rounding
        elif r < 0.83:
            k = rng.randint(1, 6)                                              # carries
            head = rng.choice("12345678") if k < 6 else ""
            head += "9" * k
            head = head[:6] if len(head) > 6 else head
            head = (rng.choice("123456789") * (6 - len(head))) + head
            tail = rng.choice(["5", "49999999999", "50000000000", "4", "6"])
            bits = self.near_decimal(head + tail, self.exponent())
        elif r < 0.9:
            bits = self.tie18()
        elif r < 0.95:
            bits = float32_widened(rng.getrandbits(32))
        else:
            n = rng.choice([rng.randint(1, 10 ** 6), rng.randint(1, 10 ** 17), 999999, 1000000])
            bits = ref.round_to_binary64(Fraction(n, rng.choice([1, 1, 2, 4, 1024])))
        if rng.random() < 0.3:
            bits ^= ref.SIGN_BIT
        return bits

    def tie18(self) -> int:
        """A value whose exact expansion has 18 digits ending in 5: m / 2**k."""
        rng = self.rng
        k = rng.randint(2, 25)
        low = -(-10 ** 17 // 5 ** k)
        high = min(10 ** 18 // 5 ** k, (1 << 53) - 1)
        m = rng.randint(low, high) | 1
        return ref.round_to_binary64(Fraction(m, 1 << k))


def float32_widened(f: int) -> int:
    """Bits of the binary64 value equal to the binary32 value with bits f."""
    sign = (f >> 31) & 1
    exponent = (f >> 23) & 0xFF
    fraction = f & 0x7FFFFF
    if exponent == 0xFF:
        return (sign << 63) | ref.INF_BITS | (fraction << 29)
    if exponent == 0:
        q = Fraction(fraction, 1 << 149)
    else:
        q = Fraction(fraction | (1 << 23), 1 << 23) * Fraction(2) ** (exponent - 127)
    return (sign << 63) | ref.round_to_binary64(q)


# ---------------------------------------------------------------- running

def expected_read(data: bytes):
    r = ref.read_number(data)
    bits = SENTINEL if r.bits is None else r.bits
    return bits, r.taken, int(r.eof), int(r.fail)


def expected_format(bits: int) -> str:
    return ref.format_number(bits)


def run_probe(probe: str, reads, formats):
    lines = ["r " + d.hex() for d in reads] + ["f %016x" % b for b in formats]
    out = subprocess.run([probe], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, check=True).stdout.splitlines()
    if len(out) != len(lines):
        sys.exit(f"probe gave {len(out)} lines for {len(lines)} cases")
    return out[:len(reads)], out[len(reads):]


def show_bits(bits: int) -> str:
    if bits == SENTINEL:
        return "untouched"
    return "%016X (%s)" % (bits, ref.exact_decimal(bits, 20))


CHUNK = 2000     # cases of each kind that one task generates
BATCH = 100      # tasks whose cases go through the probe at once


def generated_chunk(task):
    """Cases of one chunk with their expected results; the chunk seeds itself."""
    seed, index, reads, formats = task
    rng = random.Random(seed * 1_000_003 + index)
    read_cases, format_cases = ReadCases(rng), FormatCases(rng)
    r = [read_cases.one() for _ in range(reads)]
    f = [format_cases.one() for _ in range(formats)]
    return r, [expected_read(d) for d in r], f, [expected_format(b) for b in f]


def chunk_tasks(seed, reads, formats):
    """The chunks of a run: (seed, index, reads, formats) each."""
    chunks = max(1, -(-max(reads, formats) // CHUNK))
    return [(seed, i, reads * (i + 1) // chunks - reads * i // chunks,
             formats * (i + 1) // chunks - formats * i // chunks) for i in range(chunks)]


def generated(pool, tasks):
    """(reads, expected, formats, expected) of some chunks, computed in parallel."""
    result = ([], [], [], [])
    for part in pool.imap(generated_chunk, tasks):
        for whole, piece in zip(result, part):
            whole.extend(piece)
    return result


def batches(tasks, jobs):
    """The cases of the tasks and their expected results, a batch of chunks
    at a time, which keeps a long sweep's memory small."""
    with make_pool(jobs) as pool:
        for first in range(0, len(tasks), BATCH):
            yield generated(pool, tasks[first:first + BATCH])


class OneProcess:
    """The pool's map and imap, in this process, for where multiprocessing
    cannot start (its locks need a writable /dev/shm)."""

    def __enter__(self):
        return self

    def __exit__(self, *_):
        return False

    def map(self, function, items, chunksize=None):
        return list(map(function, items))

    def imap(self, function, items, chunksize=None):
        return map(function, items)


def make_pool(jobs):
    """A pool of `jobs` processes, or the cases in this one where none can
    start."""
    try:
        return multiprocessing.Pool(jobs)
    except (OSError, ImportError) as e:
        print(f"multiprocessing cannot start here ({e}): the cases run in one process",
              flush=True)
        return OneProcess()


CACHED_MOST = 1_000_000   # cases of a run that a cache keeps; a sweep computes its own


def cached(folder, key, compute):
    """compute(), or what it returned for the same key before, kept in
    folder.  A run that finds another computing the same key waits for it."""
    if not folder:
        return compute()
    import fcntl  # POSIX's; only a cache needs it
    digest = hashlib.sha256(repr(key).encode())
    for source in (__file__, ref.__file__):
        with open(source, "rb") as f:
            digest.update(f.read())
    digest.update(sys.version.encode())
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, digest.hexdigest()[:32] + ".pickle")
    with open(path + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(path):
            with open(path, "rb") as f:
                return pickle.load(f)
        value = compute()
        with open(path + ".new", "wb") as f:
            pickle.dump(value, f, pickle.HIGHEST_PROTOCOL)
        os.replace(path + ".new", path)
        return value


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def compare(probe, reads, want_reads, formats, want_formats, show):
    """Mismatches of the probe's results against the expected ones; prints the
    first show of them."""
    got_reads, got_formats = run_probe(probe, reads, formats)
    mismatches = 0
    for data, want, got in zip(reads, want_reads, got_reads):
        f = got.split()
        bits, taken, looked = int(f[1], 16), int(f[2]), int(f[3])
        eof, fail, bad, same = int(f[4]), int(f[5]), int(f[6]), int(f[7])
        problems = []
        if (bits, taken, eof, fail) != want or bad:
            problems.append("expected %s taken %d eof %d fail %d; got %s taken %d eof %d fail %d bad %d"
                            % (show_bits(want[0]), want[1], want[2], want[3],
                               show_bits(bits), taken, eof, fail, bad))
        if looked > taken + 1:
            problems.append("looked at %d characters, took %d" % (looked, taken))
        if not same:
            problems.append("a string stream gives another result")
        if problems:
            mismatches += 1
            if mismatches <= show:
                text = data.decode("latin-1")
                print(f"MISMATCH read {data.hex().upper()} {text[:120]!r}{'...' if len(text) > 120 else ''}")
                for p in problems:
                    print("    " + p)
    for bits, want, got in zip(formats, want_formats, got_formats):
        text = got[2:]
        if text != want:
            mismatches += 1
            if mismatches <= show:
                print(f"MISMATCH format {show_bits(bits)}: expected {want!r}, got {text!r}")
    return mismatches


def report(label, reads, formats, mismatches, start):
    print(f"{label}: {reads} read cases, {formats} format cases compared, "
          f"{mismatches} mismatches, {time.monotonic() - start:.1f} s")


def corpus_cases(path, every_negative):
    """The corpus texts (and some negated) with the bits the file gives them."""
    cases = []
    with open(path, encoding="ascii") as f:
        for i, line in enumerate(f):
            hex_bits, text = line.split()
            bits = int(hex_bits, 16)
            cases.append((text, bits))
            if i % every_negative == 0:
                cases.append(("-" + text, bits | ref.SIGN_BIT))
    return cases


def whole_text_bits(text: str) -> int:
    """Bits of the correctly rounded conversion of the whole text."""
    negative = text.startswith("-")
    mantissa, _, exponent = text.lstrip("-").lower().partition("e")
    integer, _, fraction = mantissa.partition(".")
    bits = ref.decimal_nearest(int(integer + fraction or "0"),
                               int(exponent or "0") - len(fraction))
    return bits | (ref.SIGN_BIT if negative else 0)


def corpus_expected(cases, jobs):
    """The reference's whole-text conversion of each corpus text, and what
    the reader's rules give each."""
    with make_pool(jobs) as pool:
        whole = pool.map(whole_text_bits, [t for t, _ in cases], chunksize=500)
        want_reads = pool.map(expected_read, [t.encode("ascii") for t, _ in cases],
                              chunksize=500)
    return whole, want_reads


def check_corpus(cases, whole):
    """Sanity of the reference's own conversion on the corpus's bits."""
    wrong = [(t, b, w) for (t, b), w in zip(cases, whole) if b != w]
    for t, b, w in wrong[:10]:
        print(f"REFERENCE the corpus gives {t[:80]!r} {show_bits(b)}, the reference's "
              f"conversion {show_bits(w)}")
    print(f"corpus: {len(cases)} texts, the reference's whole-text conversion agrees "
          f"with the file on {len(cases) - len(wrong)}")
    return len(wrong)


def default_jobs():
    """The workers when --jobs is not given: APSOLUTNA_DIFFERENTIAL_JOBS,
    else as many as the processors this process may run on (those that the
    run was given, not all that the machine has)."""
    if os.environ.get("APSOLUTNA_DIFFERENTIAL_JOBS"):
        return int(os.environ["APSOLUTNA_DIFFERENTIAL_JOBS"])
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 1


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--seed", type=int, default=20261222)
    parser.add_argument("--reads", type=int, default=100000)
    parser.add_argument("--formats", type=int, default=150000)
    parser.add_argument("--corpus", help="decimal-to-binary64 corpus; skip when absent")
    parser.add_argument("--jobs", type=int, default=default_jobs(),
                        help="worker processes: APSOLUTNA_DIFFERENTIAL_JOBS, else one for "
                             "each processor this process may run on")
    parser.add_argument("--show", type=int, default=20, help="mismatches to print")
    parser.add_argument("--cache", default=os.environ.get("APSOLUTNA_DIFFERENTIAL_CACHE"),
                        help="folder that keeps the expected results for other runs")
    args = parser.parse_args()
    start = time.monotonic()

    if args.corpus is not None:
        if not os.path.exists(args.corpus):
            print(f"corpus {args.corpus} absent: skipped")
            not_run.note(f"corpus {args.corpus} absent")
            return SKIP
        cases = corpus_cases(args.corpus, every_negative=4)
        whole, want_reads = cached(args.cache, ("corpus", file_digest(args.corpus)),
                                   lambda: corpus_expected(cases, args.jobs))
        failures = check_corpus(cases, whole)
        reads = [t.encode("ascii") for t, _ in cases]
        ruled = sum(1 for (_, bits), want in zip(cases, want_reads) if want[0] != bits)
        print(f"corpus: on {ruled} texts the reader's rules (36 digits, scale steps, "
              f"8 exponent digits, range) give other bits than the whole-text conversion")
        mismatches = compare(args.probe, reads, want_reads, [], [], args.show)
        report("corpus", len(reads), 0, mismatches, start)
        return 1 if failures or mismatches else 0

    tasks = chunk_tasks(args.seed, args.reads, args.formats)
    parts = batches(tasks, args.jobs)
    if args.cache and args.reads + args.formats <= CACHED_MOST:
        parts = cached(args.cache, ("generated", args.seed, args.reads, args.formats),
                       lambda: list(batches(tasks, args.jobs)))
    mismatches = 0
    for reads, want_reads, formats, want_formats in parts:
        mismatches += compare(args.probe, reads, want_reads, formats, want_formats,
                              max(0, args.show - mismatches))
    report(f"seed {args.seed}", args.reads, args.formats, mismatches, start)
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
