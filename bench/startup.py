#!/usr/bin/env python3
"""Start-up: whole dialogue runs, piped input, against a floor program.

    bench/startup.py [--runs N] [--comspec PATH] NAME=PROGRAM ...
    bench/startup.py --pairs N [--sets K] [--limit X] FLOOR=PROGRAM NAME=PROGRAM

Runs each PROGRAM N times in shuffled rounds, with "2.5" and a line end on
a pipe as standard input, standard output on /dev/null and COMSPEC naming
an interpreter that returns at once (default /bin/true).  The first program
is the floor; prints the median wall time of each and its ratio to it.

With --pairs, runs the two programs in N pairs, each pair in the other
order than the one before, K times over (default 3); a set's ratio is the
median of its pairs' ratios.  Prints each set's ratio and their spread,
and with --limit ends with status 1 when the median of the sets' ratios is
above X.  Pin it to one quiet processor (taskset -c).
"""
import argparse
import os
import random
import statistics
import sys
import time


def run_once(program, env):
    """Wall seconds of one dialogue run, from the start to the collected end."""
    read_end, write_end = os.pipe()
    os.write(write_end, b"2.5\n")
    os.close(write_end)
    actions = [(os.POSIX_SPAWN_DUP2, read_end, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(program, [program], env, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    os.close(read_end)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{program} ended with status {status}")
    return seconds


def paired_ratios(floor, program, env, pairs, sets):
    """The ratio of `program` to `floor` in each of `sets` sets of `pairs`
    alternating pairs: the median of the pairs' ratios; and the medians of
    their times."""
    ratios, floor_times, times = [], [], []
    for _ in range(sets):
        pair_ratios = []
        for i in range(pairs):
            if i % 2 == 0:
                f = run_once(floor, env)
                p = run_once(program, env)
            else:
                p = run_once(program, env)
                f = run_once(floor, env)
            pair_ratios.append(p / f)
            floor_times.append(f)
            times.append(p)
        ratios.append(statistics.median(pair_ratios))
    return ratios, statistics.median(floor_times), statistics.median(times)


def main_pairs(args, programs, env):
    """Prints the ratio of the second program to the first, in pairs; 1 when
    it is above the limit, else 0."""
    (floor_name, floor), (name, program) = programs.items()
    ratios, floor_time, time_ = paired_ratios(floor, program, env, args.pairs, args.sets)
    ratio = statistics.median(ratios)
    cpus = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
    print(f"{name} / {floor_name}: {args.sets} sets of {args.pairs} alternating pairs "
          f"on processor(s) {cpus}, COMSPEC={args.comspec}")
    print(f"  sets: {' '.join(f'{r:.3f}x' for r in ratios)}; median {ratio:.3f}x, "
          f"spread {max(ratios) - min(ratios):.3f}; "
          f"{time_ * 1e6:.0f} us against {floor_time * 1e6:.0f} us")
    if args.limit is not None:
        if ratio > args.limit:
            print(f"  FAILED: {ratio:.3f}x is above the limit {args.limit:.2f}x")
            return 1
        print(f"  within the limit {args.limit:.2f}x")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=2000)
    parser.add_argument("--pairs", type=int)
    parser.add_argument("--sets", type=int, default=3)
    parser.add_argument("--limit", type=float)
    parser.add_argument("--comspec", default="/bin/true")
    parser.add_argument("programs", nargs="+", metavar="NAME=PROGRAM")
    args = parser.parse_args()

    if args.limit is not None and args.pairs is None:
        sys.exit("startup.py: --limit goes with --pairs")
    programs = dict(p.split("=", 1) for p in args.programs)
    if args.pairs is not None and len(programs) != 2:
        sys.exit("startup.py: --pairs times two programs, the floor and another")
    env = dict(os.environ, COMSPEC=args.comspec)
    for name, program in programs.items():  # warm the page cache
        for _ in range(20):
            run_once(program, env)
    if args.pairs is not None:
        return main_pairs(args, programs, env)

    times = {name: [] for name in programs}
    rng = random.Random(5)
    for _ in range(args.runs):
        order = list(programs.items())
        rng.shuffle(order)
        for name, program in order:
            times[name].append(run_once(program, env))

    floor_name = next(iter(programs))
    floor = statistics.median(times[floor_name])
    print(f"| program (COMSPEC={args.comspec}, {args.runs} runs each) "
          f"| median | ratio to {floor_name} |")
    print("| --- | --- | --- |")
    for name in programs:
        m = statistics.median(times[name])
        print(f"| {name} | {m * 1e6:.0f} us | {m / floor:.2f}x |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
