#!/usr/bin/env python3
"""The engine's children on a busy machine, as a tournament manager meets them.

Ordinary busy loops (one or two per processor, at the ordinary priority)
load the machine; then for each "Threads" count of --threads an engine is
started, given the count, and asked "isready" before every one of --moves
searches ("go movetime"), as managers do. Checks, per run:

  - every "isready" is answered within --bound ms (default 500);
  - no child is killed or started again: each slot keeps the pid it had
    from its first start;
  - every child is seen searching (its slot's "active" flag set in the
    shared area) within --join seconds (default 10) of the "Threads" change.

Prints one line per run and exits 1 when any check failed. Run it as the
only heavy job on the machine: it loads every processor for a minute or so.
"""

import argparse
import mmap
import os
import struct
import subprocess
import sys
import threading
import time

SLOT_BYTES = 3569680
SLOTS_OFFSET = 16


def children_of(pid):
    """The engine's children by slot, from their command lines."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            if int(stat[stat.rindex(")") + 2:].split()[1]) != pid:
                continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                words = f.read().split(b"\0")
        except (OSError, ValueError):
            continue
        if len(words) >= 4 and words[1] == b"child":
            found[int(words[3])] = (int(entry), int(words[2]))
    return found


class Engine:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.lines = []

    def send(self, line):
        self.process.stdin.write(line.encode() + b"\n")

    def wait_for(self, prefix):
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the engine ended before '%s'" % prefix)
            text = line.decode().rstrip("\n")
            self.lines.append(text)
            if text.startswith(prefix):
                return text

    def quit(self):
        self.send("quit")
        self.process.wait()


def busy_loops(per_processor):
    loops = []
    cpus = sorted(os.sched_getaffinity(0))
    for cpu in cpus:
        for _ in range(per_processor):
            p = subprocess.Popen([sys.executable, "-c", "while True: pass"],
                                 preexec_fn=lambda c=cpu: os.sched_setaffinity(0, {c}))
            loops.append(p)
    return loops


def run(engine_path, threads, moves, movetime, bound_ms, join_s):
    engine = Engine(engine_path)
    engine.send("uci")
    engine.wait_for("uciok")
    changed = time.monotonic()
    engine.send("setoption name Threads value %d" % threads)
    first_pids = {}
    seen_active = {}
    killed = set()
    answers = []
    area = None
    stop = threading.Event()

    def sample():
        while not stop.is_set():
            if area is not None:
                for slot in range(1, threads):
                    if slot not in seen_active:
                        (active,) = struct.unpack_from("<i", area, SLOTS_OFFSET + slot * SLOT_BYTES)
                        if active:
                            seen_active[slot] = time.monotonic() - changed
            time.sleep(0.0005)

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        for move in range(moves):
            asked = time.monotonic()
            engine.send("isready")
            engine.wait_for("readyok")
            answers.append((time.monotonic() - asked) * 1000)
            now = children_of(engine.process.pid)
            # A slot left without its child once it had one: it was ended.
            killed.update(slot for slot in first_pids if slot not in now)
            for slot, (pid, shared_id) in now.items():
                if slot not in first_pids:
                    first_pids[slot] = pid
                elif first_pids[slot] != pid:
                    killed.add(slot)
                if area is None:
                    with open("/dev/shm/ZORV_SHARED_%d" % shared_id, "rb") as f:
                        area = mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ)
            engine.send("position startpos" + (" moves e2e4 e7e5" if move % 2 else ""))
            engine.send("go movetime %d" % movetime)
            engine.wait_for("bestmove")
            if len(seen_active) == threads - 1 and move >= 2 and time.monotonic() - changed > join_s:
                break
    finally:
        stop.set()
        sampler.join()
        engine.quit()
    told = [line for line in engine.lines if line.startswith("info string") and "search process" in line]
    late = [slot for slot in range(1, threads) if seen_active.get(slot, join_s + 1) > join_s]
    ok = max(answers) <= bound_ms and not killed and not late and len(first_pids) == threads - 1
    print("Threads %d: isready %d times, slowest %.0f ms, median %.0f ms; children %d of %d, killed %s; "
          "searching after %s s%s" % (
              threads, len(answers), max(answers), sorted(answers)[len(answers) // 2], len(first_pids), threads - 1,
              sorted(killed) or "none",
              ", ".join("%d: %.1f" % (s, seen_active[s]) if s in seen_active else "%d: never" % s
                        for s in range(1, threads)),
              "" if ok else "  FAILED"))
    for line in told:
        print("    " + line)
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default="build/zorv")
    parser.add_argument("--threads", default="2,4")
    parser.add_argument("--loops", default="1,2", help="busy loops per processor, one run each")
    parser.add_argument("--moves", type=int, default=12)
    parser.add_argument("--movetime", type=int, default=1000)
    parser.add_argument("--bound", type=float, default=500)
    parser.add_argument("--join", type=float, default=10)
    args = parser.parse_args()
    engine = os.path.abspath(args.engine)
    all_ok = True
    for per_processor in [int(n) for n in args.loops.split(",")]:
        print("%d busy loop(s) per processor, %d processors" % (per_processor, len(os.sched_getaffinity(0))))
        loops = busy_loops(per_processor)
        try:
            time.sleep(1)
            for threads in [int(n) for n in args.threads.split(",")]:
                all_ok = run(engine, threads, args.moves, args.movetime, args.bound, args.join) and all_ok
        finally:
            for p in loops:
                p.kill()
                p.wait()
    sys.exit(0 if all_ok else 1)


if __name__ == "__main__":
    main()
