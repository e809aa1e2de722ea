#!/usr/bin/env python3
"""How long the engine thinks on a short clock at each "Move Overhead".

    python3 tools/overhead_think_times.py --engine build/zorv

Four positions, each searched fresh (a new game before it) with
"go wtime 5000 btime 5000 winc 50 binc 50", at overheads 0, 200, 1000 and
3000 ms; prints the time from "go" to "bestmove" as a GUI measures it, per
position and in all, for each overhead. --rounds N repeats the whole
measurement and prints the median of the totals.
"""

import argparse
import statistics
import subprocess
import time

POSITIONS = [
    "startpos",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "fen 2r3k1/1q1nbppp/r3p3/3pP3/pPpP4/P1Q2N2/2RN1PPP/2R4K b - b3 0 23",
]


class Engine:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_for(self, prefix):
        for line in self.process.stdout:
            if line.startswith(prefix):
                return line.strip()
        raise RuntimeError("the engine ended before " + prefix)

    def close(self):
        self.send("quit")
        self.process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", default="build/zorv")
    parser.add_argument("--go", default="go wtime 5000 btime 5000 winc 50 binc 50")
    parser.add_argument("--overheads", default="0,200,1000,3000")
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()

    engine = Engine([args.engine])
    engine.send("uci")
    engine.wait_for("uciok")
    engine.send(f"setoption name Threads value {args.threads}")
    overheads = [int(v) for v in args.overheads.split(",")]
    totals = {o: [] for o in overheads}
    for _ in range(args.rounds):
        for overhead in overheads:
            engine.send(f"setoption name Move Overhead value {overhead}")
            times = []
            for position in POSITIONS:
                engine.send("ucinewgame")
                engine.send("position " + position)
                engine.send("isready")
                engine.wait_for("readyok")
                start = time.monotonic()
                engine.send(args.go)
                engine.wait_for("bestmove")
                times.append(round((time.monotonic() - start) * 1000))
            totals[overhead].append(sum(times))
            print(f"overhead {overhead:5d} ms: " + " ".join(f"{t:5d}" for t in times) + f"  total {sum(times):5d} ms")
    engine.close()
    if args.rounds > 1:
        for overhead in overheads:
            print(f"overhead {overhead:5d} ms: median total {statistics.median(totals[overhead]):.0f} ms")


if __name__ == "__main__":
    main()
