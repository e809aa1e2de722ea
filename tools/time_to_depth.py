#!/usr/bin/env python3
"""Time to depth of the parallel search: the same positions searched to the
same depth from a fresh hash with 1, 2, 4 and 8 processes, one engine at a
time, and the speedup of each count over one process.

    python3 tools/time_to_depth.py [--engine build/zorv] [--depth 16] [--threads 1,2,4,8]
"""
import argparse
import subprocess
import time

POSITIONS = [
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
]


def search(engine, threads, depth, fen):
    p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()

    def wait_for(prefix):
        while True:
            line = p.stdout.readline()
            if not line or line.startswith(prefix):
                return line.strip()

    send("setoption name Threads value %d" % threads)
    send("ucinewgame")
    send("isready")
    wait_for("readyok")
    send("position fen " + fen)
    start = time.monotonic()
    send("go depth %d" % depth)
    nodes = 0
    while True:
        line = p.stdout.readline()
        if not line or line.startswith("bestmove"):
            break
        fields = line.split()
        # The answer's line: "info depth <d> nodes <n> score ...".
        if fields[:2] == ["info", "depth"] and len(fields) > 4 and fields[3] == "nodes":
            nodes = int(fields[4])
        elif fields[:2] == ["info", "nodes"] and len(fields) > 2:  # older builds
            nodes = int(fields[2])
    elapsed = time.monotonic() - start
    send("quit")
    p.wait()
    return elapsed, nodes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", default="build/zorv")
    parser.add_argument("--depth", type=int, default=16)
    parser.add_argument("--threads", default="1,2,4,8")
    args = parser.parse_args()
    counts = [int(t) for t in args.threads.split(",")]
    totals = {t: 0.0 for t in counts}
    nodes = {t: 0 for t in counts}
    for fen in POSITIONS:
        row = []
        for t in counts:
            elapsed, n = search(args.engine, t, args.depth, fen)
            totals[t] += elapsed
            nodes[t] += n
            row.append("%d: %6.2f s" % (t, elapsed))
        print("  ".join(row), " ", fen.split()[0], flush=True)
    base = totals[counts[0]]
    print("processes  time s  speedup  nodes/s")
    for t in counts:
        print("%9d  %6.2f  %7.2f  %8.0f" % (t, totals[t], base / totals[t], nodes[t] / totals[t]))


if __name__ == "__main__":
    main()
