#!/usr/bin/env python3
"""How late the answer comes when a child that holds a lock of the parent's
split points does not run: frozen by the cgroup freezer (v1), or stopped.

The child is frozen first, then every lock word of the parent's split
points is written as that child would write it (its index + 1), so the
parent's first split meets a holder that never lets go. Measured: the time
from "go movetime T" to its bestmove (minus T), and from "stop" during
"go infinite" to its bestmove. Needs the superuser and
/sys/fs/cgroup/freezer for the freezer; --stop uses SIGSTOP instead.

    python3 tools/frozen_holder.py [--engine build/zorv] [--tries 5] [--movetime 1500]
"""
import argparse
import mmap
import os
import select
import signal
import subprocess
import sys
import time

SLOTS_OFFSET = 16
SLOT_SIZE = 3569680
SPLIT_POINTS_OFFSET = 16
SPLIT_POINT_SIZE = 27888
LOCK_COUNT_OFFSET = 27744
SPLIT_POINTS = 128
MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9"


class Engine:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.buffer = b""

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())

    def wait_for(self, prefix, timeout=30.0):
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                text = line.decode(errors="replace")
                if text.startswith(prefix):
                    return text
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.buffer += chunk

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()
            self.proc.wait()


def children_by_slot(pid):
    kids = {}
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        for child in f.read().split():
            with open(f"/proc/{child}/cmdline", "rb") as c:
                words = c.read().split(b"\0")
            if len(words) >= 4 and words[1] == b"child":
                kids[int(words[3])] = (int(child), int(words[2]))
    return kids


class Freezer:
    def __init__(self):
        self.dir = f"/sys/fs/cgroup/freezer/zorv_frozen_holder_{os.getpid()}"
        os.makedirs(self.dir, exist_ok=True)

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text + "\n")

    def freeze(self, pid):
        self.write("tasks", str(pid))
        self.write("freezer.state", "FROZEN")

    def thaw(self):
        self.write("freezer.state", "THAWED")

    def remove(self):
        self.thaw()
        for _ in range(200):
            try:
                os.rmdir(self.dir)
                return
            except OSError:
                time.sleep(0.005)


def hold_locks(shared_id, holder):
    fd = os.open(f"/dev/shm/ZORV_SHARED_{shared_id}", os.O_RDWR)
    area = mmap.mmap(fd, SLOTS_OFFSET + SLOT_SIZE)
    os.close(fd)
    for k in range(1, SPLIT_POINTS):
        at = SLOTS_OFFSET + SPLIT_POINTS_OFFSET + k * SPLIT_POINT_SIZE + LOCK_COUNT_OFFSET
        area[at:at + 4] = (holder + 1).to_bytes(4, "little")
    area.close()


def one_try(args, mode):
    engine = Engine(args.engine)
    freezer = None
    try:
        engine.send(f"setoption name Threads value {args.threads}")
        engine.send("isready")
        if engine.wait_for("readyok") is None:
            raise RuntimeError("no readyok")
        kids = children_by_slot(engine.proc.pid)
        if not kids:
            raise RuntimeError("no children")
        slot, (child, shared_id) = sorted(kids.items())[0]
        if args.stop_signal:
            os.kill(child, signal.SIGSTOP)
        else:
            freezer = Freezer()
            freezer.freeze(child)
        engine.send("position fen " + MIDDLEGAME)
        # The locks are taken shortly before the answer is due: the parent
        # is waiting for one when the limit or "stop" comes.
        hold_after = max(0, args.movetime - args.hold_before) / 1000
        if mode == "movetime":
            start = time.monotonic()
            engine.send(f"go movetime {args.movetime}")
            time.sleep(hold_after)
            hold_locks(shared_id, slot)
            if engine.wait_for("bestmove") is None:
                raise RuntimeError("no bestmove")
            return (time.monotonic() - start) * 1000 - args.movetime
        engine.send("go infinite")
        time.sleep(hold_after)
        hold_locks(shared_id, slot)
        time.sleep(args.hold_before / 1000)
        start = time.monotonic()
        engine.send("stop")
        if engine.wait_for("bestmove") is None:
            raise RuntimeError("no bestmove")
        return (time.monotonic() - start) * 1000
    finally:
        # Thawed first, so that the engine's children can end; the group
        # can go only once they have.
        if freezer:
            freezer.thaw()
        engine.close()
        if freezer:
            freezer.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", default="build/zorv")
    parser.add_argument("--tries", type=int, default=5)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--movetime", type=int, default=1500)
    parser.add_argument("--hold-before", type=int, default=400,
                        help="ms before the limit or stop at which the locks are taken")
    parser.add_argument("--stop-signal", action="store_true", help="SIGSTOP the holder instead of freezing it")
    args = parser.parse_args()
    if not args.stop_signal and not os.path.isdir("/sys/fs/cgroup/freezer"):
        sys.exit("no cgroup v1 freezer at /sys/fs/cgroup/freezer (or run with --stop-signal)")
    for mode in ("movetime", "stop"):
        late = [one_try(args, mode) for _ in range(args.tries)]
        what = f"go movetime {args.movetime}: ms past the limit" if mode == "movetime" else "stop: ms to bestmove"
        print(f"{what:40} " + " ".join(f"{x:7.1f}" for x in late) + f"   max {max(late):.1f}")


if __name__ == "__main__":
    main()
