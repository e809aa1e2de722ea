#!/usr/bin/env python3
"""How long the engine takes to start, as a GUI and a shell see it.

For each binary given (the build before a change and the one after, say),
interleaved so that both meet the same load, several rounds of:

  quit          "quit" sent at once, default process count: start to exit
  quit 1 cpu    the same on one processor (taskset -c 0): one process, the floor
  readyok       "setoption name Threads value N" then "isready": start to
                "readyok", for each N of --threads ("default": no setoption)

and prints the median, the fastest and the slowest of each, in ms. A
benchmark, not a test: run it on a quiet machine and compare binaries in
one run rather than across runs.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import time


def quit_time(engine, one_cpu):
    command = ([shutil.which("taskset"), "-c", "0"] if one_cpu else []) + [engine]
    start = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    process.communicate(b"quit\n")
    return (time.monotonic() - start) * 1000


def readyok_time(engine, threads):
    start = time.monotonic()
    process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    lines = b"" if threads == "default" else b"setoption name Threads value %s\n" % threads.encode()
    process.stdin.write(lines + b"isready\n")
    process.stdin.flush()
    took = None
    for line in process.stdout:
        if line.startswith(b"readyok"):
            took = (time.monotonic() - start) * 1000
            break
    process.stdin.write(b"quit\n")
    process.stdin.flush()
    process.wait()
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("engines", nargs="*", default=["build/zorv"], help="binaries to compare")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--threads", default="8,default", help="comma-separated counts for the readyok case")
    args = parser.parse_args()
    engines = [os.path.abspath(e) for e in args.engines]
    cases = [("quit", lambda e: quit_time(e, False))]
    if shutil.which("taskset"):
        cases.append(("quit 1 cpu", lambda e: quit_time(e, True)))
    for threads in args.threads.split(","):
        cases.append(("readyok Threads %s" % threads, lambda e, t=threads: readyok_time(e, t)))
    times = {(e, name): [] for e in engines for name, _ in cases}
    for _ in range(args.rounds):
        for name, run in cases:
            for engine in engines:
                took = run(engine)
                if took is not None:
                    times[(engine, name)].append(took)
    print("%-24s %-40s %8s %8s %8s" % ("case", "engine", "median", "fastest", "slowest"))
    for name, _ in cases:
        for engine in engines:
            t = times[(engine, name)]
            if not t:
                print("%-24s %-40s    no answer" % (name, engine[-40:]))
                continue
            print("%-24s %-40s %8.0f %8.0f %8.0f" % (name, engine[-40:], statistics.median(t), min(t), max(t)))
    print("load average: %.1f %.1f %.1f on %d processors" % (os.getloadavg() + (os.cpu_count(),)))


if __name__ == "__main__":
    main()
