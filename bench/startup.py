#!/usr/bin/env python3
"""Start-up: whole dialogue runs, piped input, against a floor program.

    bench/startup.py [--runs N] [--comspec PATH] NAME=PROGRAM ...

Runs each PROGRAM N times in shuffled rounds, with "2.5" and a line end on
a pipe as standard input, standard output on /dev/null and COMSPEC naming
an interpreter that returns at once (default /bin/true).  The first program
is the floor; prints the median wall time of each and its ratio to it.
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=2000)
    parser.add_argument("--comspec", default="/bin/true")
    parser.add_argument("programs", nargs="+", metavar="NAME=PROGRAM")
    args = parser.parse_args()

    programs = dict(p.split("=", 1) for p in args.programs)
    env = dict(os.environ, COMSPEC=args.comspec)
    times = {name: [] for name in programs}
    rng = random.Random(5)
    for name, program in programs.items():  # warm the page cache
        for _ in range(20):
            run_once(program, env)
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


if __name__ == "__main__":
    main()
