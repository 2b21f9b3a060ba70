#!/usr/bin/env python3
"""Time and peak memory of reading one long field of digits, 1 MiB to 1 GiB.

Each length is read from a file and from a pipe by bench/field_scale in its
ways (readNumber, a plain byte count through the same kind of stream buffer,
std::cin >> double with and without C stdio synchronisation) and, with
--program, by the dialogue program itself with an interpreter that returns
at once.  Prints a Markdown table of medians and ratios and writes the data
for bench/scale.gp.

    bench/scale.py BUILD_DIR [--program PATH] [--max-mib 1024] [--out DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20


def write_field(path, length):
    """A field of `length` bytes: "0." and digits, no line end."""
    block = b"1234567890" * (MIB // 10 + 1)
    with open(path, "wb") as f:
        f.write(b"0.")
        left = length - 2
        while left > 0:
            f.write(block[:left])
            left -= min(left, len(block))


def run_once(argv, field, source, env=None):
    """Wall seconds and peak resident KiB of one run of argv on the field.

    The peak comes from GNU time: a child of this Python process would
    inherit Python's own peak, a child of time inherits time's (under 1 MiB).
    """
    report = field + ".rss"
    argv = ["/usr/bin/time", "-o", report, "-f", "%M"] + argv
    with open(field, "rb") as f:
        feeder = None
        if source == "pipe":
            feeder = subprocess.Popen(["cat", field], stdout=subprocess.PIPE)
            stdin = feeder.stdout
        else:
            stdin = f
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL,
                                 env=env)
        child.wait()
        seconds = time.perf_counter() - start
        if feeder is not None:
            feeder.stdout.close()
            feeder.wait()
    if child.returncode != 0:
        sys.exit(f"{argv} failed with status {child.returncode}")
    with open(report) as f:
        return seconds, int(f.read().split()[-1])


def repetitions(mode, length):
    """Medians over five runs where cheap, a single run of the slow peers."""
    if mode.startswith("cin") and length >= 256 * MIB:
        return 1
    return 5 if length <= 16 * MIB else 3


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="build folder holding bench/field_scale")
    parser.add_argument("--program", help="the dialogue program, to time too")
    parser.add_argument("--max-mib", type=int, default=1024)
    parser.add_argument("--out", default=".", help="folder for scale.dat")
    args = parser.parse_args()

    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("scale.py needs GNU time: apt-get install -y time")
    scale = os.path.join(args.build, "bench", "field_scale")
    ways = {m: [scale, m] for m in ("readNumber", "count", "cin", "cin-unsynced")}
    env = None
    if args.program:
        ways["program"] = [args.program]
        env = dict(os.environ, COMSPEC="/bin/true")
    lengths = []
    mib = 1
    while mib <= args.max_mib:
        lengths.append(mib * MIB)
        mib *= 4

    results = {}  # (way, source, length) -> (seconds, KiB)
    folder = tempfile.mkdtemp(prefix="field-")
    try:
        for length in lengths:
            field = os.path.join(folder, "field")
            write_field(field, length)
            for source in ("file", "pipe"):
                for way, argv in ways.items():
                    runs = [run_once(argv, field, source, env)
                            for _ in range(repetitions(way, length))]
                    results[(way, source, length)] = (
                        statistics.median(r[0] for r in runs),
                        max(r[1] for r in runs))
                    s, k = results[(way, source, length)]
                    print(f"{length // MIB:5d} MiB {source:4s} {way:13s} "
                          f"{s:9.3f} s {k / 1024:8.1f} MiB", file=sys.stderr)
    finally:
        shutil.rmtree(folder)

    # The data for the picture: length, then seconds and MiB of each way.
    names = list(ways)
    with open(os.path.join(args.out, "scale.dat"), "w") as f:
        f.write("source MiB " + " ".join(f"{n}_s {n}_MiB" for n in names) + "\n")
        for source in ("file", "pipe"):
            for length in lengths:
                cells = []
                for n in names:
                    s, k = results[(n, source, length)]
                    cells += [f"{s:.4f}", f"{k / 1024:.2f}"]
                f.write(f"{source} {length // MIB} " + " ".join(cells) + "\n")

    # The table at the longest field: each way against the byte count.
    longest = lengths[-1]
    print(f"| way ({longest // MIB} MiB field) | source | time / byte count "
          "| seconds | peak memory |")
    print("| --- | --- | --- | --- | --- |")
    for source in ("file", "pipe"):
        floor = results[("count", source, longest)][0]
        for n in names:
            s, k = results[(n, source, longest)]
            print(f"| {n} | {source} | {s / floor:.2f}x | {s:.2f} s "
                  f"| {k / 1024:.1f} MiB |")


if __name__ == "__main__":
    main()
