#!/usr/bin/env python3
"""The first timed search after the tables are made anew, as a GUI runs it.

For each change ("Hash" to 256 and 1024 MiB, a "Threads" change) the GUI's
order: setoption, isready, then "go movetime 300"; prints how long the
search took from "go" to "bestmove" beside its movetime. A benchmark, not a
test: run it on a quiet machine.
"""

import argparse
import subprocess
import time


def session(engine, setup, movetime):
    process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        process.stdin.write(line + "\n")
        process.stdin.flush()

    def wait_for(prefix):
        for line in process.stdout:
            if line.startswith(prefix):
                return line
        raise RuntimeError("the engine ended before '%s'" % prefix)

    send("uci")
    wait_for("uciok")
    for line in setup:
        send(line)
    send("isready")
    wait_for("readyok")
    send("position startpos")
    start = time.monotonic()
    send("go movetime %d" % movetime)
    wait_for("bestmove")
    took = (time.monotonic() - start) * 1000
    send("quit")
    process.wait()
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default="build-test/zorv")
    parser.add_argument("--movetime", type=int, default=300)
    args = parser.parse_args()
    cases = [
        ("Hash 256", ["setoption name Threads value 1", "setoption name Hash value 256"]),
        ("Hash 1024", ["setoption name Threads value 1", "setoption name Hash value 1024"]),
        ("Threads 1", ["setoption name Threads value 1"]),
        ("Threads 2", ["setoption name Threads value 2"]),
    ]
    for name, setup in cases:
        took = session(args.engine, setup, args.movetime)
        print("%-10s movetime %d ms: answered after %.0f ms (%+.0f ms)" % (name, args.movetime, took,
                                                                         took - args.movetime))


if __name__ == "__main__":
    main()
