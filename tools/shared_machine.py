#!/usr/bin/env python3
"""How the engine's processes behave on a machine they share.

Two figures, measured on the binary given (default build-test/zorv):

- idle: the processor time an engine with the default "Threads" (one
  process per processor) uses over a stretch of doing nothing, as a share
  of one processor;
- side by side: the node rate of two engines with "Threads" 4 searching at
  the same time, each against one engine alone, as a ratio (the machine
  needs room for both: 8 processors or more).

Run it on an otherwise quiet machine; it is a benchmark, not a test.
"""

import argparse
import os
import subprocess
import threading
import time

FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"


def start(engine):
    return subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)


def send(process, line):
    process.stdin.write(line + "\n")
    process.stdin.flush()


def wait_for(process, prefix):
    for line in process.stdout:
        if line.startswith(prefix):
            return line.strip()
    raise RuntimeError("the engine ended before '%s'" % prefix)


def family(pid):
    """The pid and its children's pids."""
    pids = [pid]
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            pids += [int(p) for p in f.read().split()]
    except OSError:
        pass
    return pids


def cpu_seconds(pids):
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / ticks


def idle_cost(engine, seconds):
    process = start(engine)
    send(process, "isready")
    wait_for(process, "readyok")
    # A search first, so that the children have worked and gone idle again.
    send(process, "go movetime 500")
    wait_for(process, "bestmove")
    time.sleep(0.5)
    pids = family(process.pid)
    before = cpu_seconds(pids)
    time.sleep(seconds)
    used = cpu_seconds(pids) - before
    send(process, "quit")
    process.wait()
    print("idle: %d processes, %.3f s of processor time in %.0f s: %.2f%% of one processor"
          % (len(pids), used, seconds, 100 * used / seconds))


def node_rate(engine, threads, movetime, results, index):
    process = start(engine)
    send(process, "setoption name Threads value %d" % threads)
    send(process, "isready")
    wait_for(process, "readyok")
    send(process, "position fen " + FEN)
    send(process, "go movetime %d" % movetime)
    nodes = 0
    for line in process.stdout:
        fields = line.split()
        # The answer's line: "info depth <d> nodes <n> score ..." (older
        # builds: "info nodes <n> score ...").
        if fields[:2] == ["info", "depth"] and len(fields) > 4 and fields[3] == "nodes":
            nodes = int(fields[4])
        elif fields[:2] == ["info", "nodes"] and len(fields) > 2:
            nodes = int(fields[2])
        if line.startswith("bestmove"):
            break
    send(process, "quit")
    process.wait()
    results[index] = nodes * 1000 / movetime


def side_by_side(engine, threads, movetime):
    alone = [0]
    node_rate(engine, threads, movetime, alone, 0)
    together = [0, 0]
    runs = [threading.Thread(target=node_rate, args=(engine, threads, movetime, together, i)) for i in range(2)]
    for run in runs:
        run.start()
    for run in runs:
        run.join()
    print("side by side, Threads %d: alone %.2f M nodes/s; together %.2f and %.2f M nodes/s; ratio %.2f and %.2f"
          % (threads, alone[0] / 1e6, together[0] / 1e6, together[1] / 1e6,
             together[0] / alone[0], together[1] / alone[0]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default="build-test/zorv")
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--movetime", type=int, default=8000)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--only", choices=["idle", "side-by-side"])
    args = parser.parse_args()
    if args.only != "side-by-side":
        idle_cost(args.engine, args.idle_seconds)
    if args.only != "idle":
        side_by_side(args.engine, args.threads, args.movetime)


if __name__ == "__main__":
    main()
