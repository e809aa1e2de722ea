#!/usr/bin/env python3
"""Search speed with Syzygy tables loaded against none: the same middlegame
positions searched to the same depth by one process, the two settings in
turn, round after round; prints each round's nodes per second and the ratio
(tables / none), and the median ratio. The middlegames have too many men to
probe, so the searches are the same and only the cost of the checks shows.

    python3 tools/tablebase_speed.py [--engine build/zorv] [--tables tests/data/syzygy] [--depth 13] [--rounds 5]
"""
import argparse
import statistics
import subprocess

POSITIONS = [
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
]


def run(engine, tables, depth):
    """Nodes and milliseconds summed over the positions, as the engine reports them."""
    p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()

    def wait_for(prefix):
        last = ""
        while True:
            line = p.stdout.readline()
            if not line:
                raise RuntimeError("the engine ended")
            if line.startswith(prefix):
                return line.strip(), last
            if line.startswith("info depth") and " nodes " in line and " pv " not in line:
                last = line.strip()

    send("setoption name Threads value 1")
    if tables:
        send("setoption name SyzygyPath value " + tables)
    nodes = ms = 0
    for fen in POSITIONS:
        send("ucinewgame")
        send("isready")
        wait_for("readyok")
        send("position fen " + fen)
        send("go depth %d" % depth)
        _, final = wait_for("bestmove")
        words = final.split()
        nodes += int(words[words.index("nodes") + 1])
        ms += int(words[words.index("time") + 1])
    send("quit")
    p.wait()
    return nodes, ms


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default="build/zorv")
    ap.add_argument("--tables", default="tests/data/syzygy")
    ap.add_argument("--depth", type=int, default=13)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    ratios = []
    for r in range(args.rounds):
        n0, t0 = run(args.engine, "", args.depth)
        n1, t1 = run(args.engine, args.tables, args.depth)
        nps0, nps1 = n0 * 1000 / max(t0, 1), n1 * 1000 / max(t1, 1)
        ratios.append(nps1 / nps0)
        same = "same nodes" if n0 == n1 else "nodes differ: %d / %d" % (n1, n0)
        print("round %d: none %.0f nps, tables %.0f nps, ratio %.4f (%s)" % (r + 1, nps0, nps1, nps1 / nps0, same))
    print("median ratio (tables / none): %.4f" % statistics.median(ratios))


if __name__ == "__main__":
    main()
