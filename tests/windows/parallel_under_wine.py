#!/usr/bin/env python3
"""Parallel search of zorv.exe under Wine: Threads 4 searches with its
children, a child frozen during searches delays no answer, a child killed
during a search leaves the search going and the engine answering, quit
ends every process, and so does a kill of the parent, and no named object
is left.

usage: parallel_under_wine.py <zorv.exe> <named_objects_probe.exe>
"""
import os
import re
import select
import signal
import subprocess
import sys
import time


def fail(message, transcript):
    print("FAIL: " + message)
    print("transcript tail:\n  " + "\n  ".join(transcript[-30:]))
    sys.exit(1)


class Engine:
    def __init__(self, exe):
        env = dict(os.environ, WINEDEBUG="-all")
        self.process = subprocess.Popen(["wine", exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.buffer = b""
        self.lines = []

    def send(self, line):
        self.lines.append("> " + line)
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def wait_for(self, pattern, timeout):
        """The first line from now on that matches pattern, or None."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while True:
            while b"\n" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\n", 1)
                line = raw.decode(errors="replace").rstrip("\r")
                self.lines.append(line)
                if regex.search(line):
                    return line
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    return None
                self.buffer += chunk


def children(shared_id=None):
    """(pid, index, id) of every zorv.exe child Wine runs, by command line."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        words = [w.decode(errors="replace") for w in words if w]
        if len(words) >= 4 and words[0].lower().endswith("zorv.exe") and words[1] == "child":
            if shared_id is None or words[2] == shared_id:
                found.append((int(entry), words[3], words[2]))
    return found


def names_of(shared_id):
    names = [f"ZORV_{kind}_{shared_id}" for kind in ("SHARED", "HASH", "PV_HASH", "TABLEBASE")]
    return names + [f"ZORV_OPTEX_{shared_id}_{m}_0" for m in range(4)]


def probe(probe_exe, names):
    env = dict(os.environ, WINEDEBUG="-all")
    result = subprocess.run(["wine", probe_exe] + names, stdout=subprocess.PIPE, env=env, timeout=60)
    return result.stdout.decode().split()


def start_four(exe):
    """An engine with Threads 4, once its three children run: (engine, children, shared id)."""
    engine = Engine(exe)
    t = engine.lines
    engine.send("uci")
    if not engine.wait_for("^uciok", 60):
        fail("no uciok", t)
    engine.send("setoption name Threads value 4")
    engine.send("isready")
    if not engine.wait_for("^readyok", 60):
        fail("no readyok after Threads 4", t)
    deadline = time.monotonic() + 30
    while len(children()) < 3 and time.monotonic() < deadline:
        time.sleep(0.2)
    kids = children()
    if len(kids) != 3:
        fail(f"{len(kids)} children for Threads 4, 3 expected", t)
    return engine, kids, kids[0][2]


def expect_all_gone(probe_exe, shared_id, after, transcript):
    """No child of shared_id left within 10 s, and no named object of it."""
    deadline = time.monotonic() + 10
    while children(shared_id) and time.monotonic() < deadline:
        time.sleep(0.2)
    if children(shared_id):
        fail(f"children left after {after}: {children(shared_id)}", transcript)
    left = probe(probe_exe, names_of(shared_id))
    if left:
        fail(f"named objects left after {after}: " + " ".join(left), transcript)


def main():
    exe, probe_exe = sys.argv[1], sys.argv[2]
    engine, kids, shared_id = start_four(exe)
    t = engine.lines
    existing = probe(probe_exe, names_of(shared_id))
    if f"ZORV_SHARED_{shared_id}" not in existing:
        fail("the probe does not see the shared area of a running engine", t)
    print(f"Threads 4: 3 children, id {shared_id}, objects seen: {len(existing) // 2}")

    # Searching with all four: the nodes of the children count in the total.
    engine.send("position startpos")
    engine.send("go infinite")
    if not engine.wait_for(r"^info depth 1[0-9] .*nodes", 60):
        fail("the search with four processes reached no depth 10", t)

    # A child frozen (suspended, never scheduled) during searches: the
    # answers still come when due, and the child works again once thawed.
    engine.send("stop")
    if not engine.wait_for("^bestmove", 30):
        fail("no bestmove after stop", t)
    frozen = []
    try:
        # Frozen while idle, then a search on the clock; and frozen while it
        # works (perhaps holding a lock), then "stop".
        for limit, victim in (("go movetime 1000", kids[2][0]), ("go infinite", kids[0][0])):
            if limit != "go infinite":
                os.kill(victim, signal.SIGSTOP)
                frozen.append(victim)
            engine.send("position startpos moves d2d4")
            engine.send(limit)
            started = time.monotonic()
            if limit == "go infinite":
                time.sleep(0.5)
                os.kill(victim, signal.SIGSTOP)
                frozen.append(victim)
                time.sleep(1)
                engine.send("stop")
                started = time.monotonic()
            if not engine.wait_for("^bestmove", 11):
                fail(f"no bestmove within 10 s of its due time with a child frozen ({limit})", t)
            print(f"a child frozen: {limit} answered {time.monotonic() - started:.2f} s after the go or the stop")
        engine.send("isready")
        if not engine.wait_for("^readyok", 10):
            fail("no readyok with two children frozen", t)
    finally:
        for victim in frozen:
            os.kill(victim, signal.SIGCONT)
    engine.send("position startpos")
    engine.send("go infinite")
    if not engine.wait_for(r"^info depth 1[0-9] .*nodes", 60):
        fail("the search after the thaw reached no depth 10", t)

    victim = kids[1][0]
    os.kill(victim, signal.SIGKILL)
    print(f"killed child {kids[1][1]} (pid {victim}) during the search")
    time.sleep(2)
    engine.send("isready")
    if not engine.wait_for("^readyok", 30):
        fail("no readyok during the search after a child was killed", t)
    before = len(engine.lines)
    if not engine.wait_for(r"^info (depth|nodes)", 30):
        fail("the search said nothing more after a child was killed", t)
    engine.send("stop")
    if not engine.wait_for("^bestmove", 30):
        fail("no bestmove after stop", t)
    engine.send("position startpos moves e2e4")
    engine.send("go depth 12")
    if not engine.wait_for("^bestmove", 120):
        fail("no bestmove for the next search after a child was killed", t)
    print("after the kill: readyok, more output, bestmove, and the next search answered", len(engine.lines) - before)

    engine.send("quit")
    try:
        engine.process.wait(30)
    except subprocess.TimeoutExpired:
        fail("the engine did not end on quit", t)
    expect_all_gone(probe_exe, shared_id, "quit", t)
    print("quit: every process ended, no named object left")

    # The parent killed outright during a search: its children end with it.
    engine, kids, shared_id = start_four(exe)
    t = engine.lines
    engine.send("position startpos")
    engine.send("go infinite")
    if not engine.wait_for(r"^info depth [89] ", 60):
        fail("the second engine's search reached no depth 8", t)
    os.kill(engine.process.pid, signal.SIGKILL)
    engine.process.wait(30)
    expect_all_gone(probe_exe, shared_id, "the parent was killed", t)
    print("the parent killed: every child ended, no named object left")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
