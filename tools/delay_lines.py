#!/usr/bin/env python3
"""Runs an engine behind a lag: every line the engine prints reaches the
GUI some time later, as through a slow network or a busy interface.

    python3 tools/delay_lines.py --delay 100 --jitter 30 -- build/zorv

Each line is held for the delay plus a uniform jitter (in ms) from the
moment the engine printed it; lines keep their order, so a line is never
passed on before the one before it. What the GUI sends goes to the engine
at once. Give the whole command as a match runner's engine:

    match.py --engine "cmd=python3 tools/delay_lines.py --delay 100 --jitter 30 -- build/zorv" ...
"""

import argparse
import random
import subprocess
import sys
import threading
import time
from collections import deque


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--delay", type=float, default=100.0, help="ms every engine line is held (default 100)")
    parser.add_argument("--jitter", type=float, default=30.0, help="ms of uniform jitter either way (default 30)")
    parser.add_argument("--seed", type=int, default=None, help="seed of the jitter")
    parser.add_argument("engine", nargs=argparse.REMAINDER, help="-- the engine's command line")
    args = parser.parse_args()
    command = args.engine[1:] if args.engine[:1] == ["--"] else args.engine
    if not command:
        parser.error("no engine command given")

    rng = random.Random(args.seed)
    engine = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    held = deque()
    ready = threading.Condition()
    finished = [False]

    def read_engine():
        last_due = 0.0
        for line in iter(engine.stdout.readline, b""):
            due = time.monotonic() + (args.delay + rng.uniform(-args.jitter, args.jitter)) / 1000.0
            due = max(due, last_due)
            last_due = due
            with ready:
                held.append((due, line))
                ready.notify()
        with ready:
            finished[0] = True
            ready.notify()

    def pass_on():
        out = sys.stdout.buffer
        while True:
            with ready:
                while not held and not finished[0]:
                    ready.wait()
                if not held:
                    return
                due, line = held[0]
            pause = due - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            with ready:
                held.popleft()
            out.write(line)
            out.flush()

    reader = threading.Thread(target=read_engine, daemon=True)
    writer = threading.Thread(target=pass_on)
    reader.start()
    writer.start()
    try:
        for line in iter(sys.stdin.buffer.readline, b""):
            engine.stdin.write(line)
            engine.stdin.flush()
    except (BrokenPipeError, KeyboardInterrupt):
        pass
    try:
        engine.stdin.close()
    except BrokenPipeError:
        pass
    code = engine.wait()
    writer.join()
    return code


if __name__ == "__main__":
    sys.exit(main())
