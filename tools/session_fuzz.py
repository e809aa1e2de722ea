#!/usr/bin/env python3
"""Random UCI sessions against the engine binary, the way a GUI or a user
could send them: commands arrive while searches run, "Threads" and "Hash"
change between and during searches, child processes are killed now and
then, and lines are malformed on purpose. Sessions end in different ways
(with or without "stop", "quit" or the end of input), so that a move held
back or owed is not hidden by a last "stop". After every session the engine
must have kept the protocol (the oracle, tests/oracle_cli: one legal
bestmove per go, none before "stop" in an infinite search, none unasked, a
readyok for every isready), have ended with exit code 0, leave no named
object in /dev/shm and print no sanitizer report.

    python3 tools/session_fuzz.py [--engine build-sanitize/zorv] [--oracle build-sanitize/tests/zorv_oracle]
                                  [--sessions 200] [--seed 1]

Meant for the sanitizer build; it prints one line per session and the
transcript of the first failing one.
"""
import argparse
import os
import random
import select
import signal
import subprocess
import sys
import tempfile
import time

FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "k7/8/1K6/8/8/8/8/7R b - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    # Fischer random arrays, read by either mode.
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w KQkq - 0 1",
    "2r1kr2/8/8/8/8/5b2/8/2R1KR1q w FCfc - 0 1",
]
MOVES = ["e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1", "d2d4", "a7a8q", "e1c1", "h7h8n", "zz", "e2e9",
         "e1h1", "g1h1", "g1b1", "e1f1"]
GO_WORDS = ["wtime", "btime", "winc", "binc", "movestogo", "movetime", "depth", "nodes", "infinite", "ponder",
            "searchmoves", "mate", "perft"]


def garble(line, rng):
    if not line or rng.random() > 0.15:
        return line
    i = rng.randrange(len(line))
    return line[:i] + rng.choice(["", " ", "\t", "x", "-1", "99999999999", "\x00"]) + line[i + 1:]


def random_go(rng):
    words = ["go"]
    for _ in range(rng.randrange(4)):
        word = rng.choice(GO_WORDS)
        words.append(word)
        if word in ("wtime", "btime"):
            words.append(str(rng.choice([0, 1, 50, 300, 2000, -5])))
        elif word in ("winc", "binc", "movestogo", "mate"):
            words.append(str(rng.choice([0, 1, 5, 40])))
        elif word == "movetime":
            words.append(str(rng.choice([1, 20, 100])))
        elif word == "depth":
            words.append(str(rng.choice([1, 3, 5, 200, -1])))
        elif word == "nodes":
            words.append(str(rng.choice([1, 1000, 20000])))
        elif word == "perft":
            words.append(str(rng.choice([1, 2, 3])))
        elif word == "searchmoves":
            words.extend(rng.sample(MOVES, 2))
    if len(words) == 1 or rng.random() < 0.5:
        words += ["movetime", str(rng.choice([5, 30, 150]))]
    return " ".join(words)


def random_line(rng):
    r = rng.random()
    if r < 0.2:
        if rng.random() < 0.5:
            line = "position startpos"
        else:
            line = "position fen " + rng.choice(FENS)
        if rng.random() < 0.5:
            line += " moves " + " ".join(rng.sample(MOVES, rng.randrange(1, 4)))
        return line
    if r < 0.45:
        return random_go(rng)
    if r < 0.55:
        return rng.choice(["stop", "ponderhit", "isready", "ucinewgame", "uci", "d", "eval"])
    if r < 0.7:
        name, value = rng.choice([
            ("Threads", rng.choice(["1", "2", "3", "4", "16", "20", "0", "-3", "x"])),
            ("Hash", rng.choice(["1", "4", "16", "0", "100000000", "x"])),
            ("MultiPV", rng.choice(["1", "2", "3", "0", "300"])),
            ("Ponder", rng.choice(["true", "false"])),
            ("CPUTime", rng.choice(["true", "false"])),
            ("PV Hash", rng.choice(["true", "false"])),
            ("UCI_Chess960", rng.choice(["true", "false"])),
        ])
        return "setoption name %s value %s" % (name, value)
    if r < 0.75:
        return "setoption name Clear Hash"
    if r < 0.8:
        return "epd"
    if r < 0.85:
        return "bench 2"
    return rng.choice(["", "   ", "go depth", "position fen", "position fen 8/8/8/8 w", "setoption name",
                       "setoption name Threads value", "\x01\x02", "x" * 5000, "go " + "depth 2 " * 50])


def children_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


class Session:
    def __init__(self, engine, workdir):
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:abort_on_error=0", UBSAN_OPTIONS="print_stacktrace=1")
        self.p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  cwd=workdir, env=env, bufsize=0)
        self.out = b""
        self.transcript = []

    def send(self, line):
        # What has come back already goes into the transcript first.
        self.read_for(0)
        self.transcript.append("> " + line)
        try:
            self.p.stdin.write((line + "\n").encode("latin-1", "replace"))
        except BrokenPipeError:
            pass

    def take(self, chunk):
        start = len(self.out) - len(self.out.split(b"\n")[-1])
        self.out += chunk
        for line in self.out[start:].split(b"\n")[:-1]:
            self.transcript.append("< " + line.decode("latin-1"))

    def read_for(self, seconds, until=None):
        end = time.monotonic() + seconds
        while True:
            ready, _, _ = select.select([self.p.stdout], [], [], max(0.0, end - time.monotonic()))
            if ready:
                chunk = os.read(self.p.stdout.fileno(), 65536)
                if not chunk:
                    return False
                self.take(chunk)
                if until and until in self.out:
                    return True
            elif time.monotonic() >= end:
                break
        return until is None


def run_session(engine, oracle, rng, workdir, index):
    s = Session(engine, workdir)
    problem = None
    for _ in range(rng.randrange(5, 40)):
        s.send(garble(random_line(rng), rng))
        if rng.random() < 0.03:
            kids = children_of(s.p.pid)
            if kids:
                os.kill(rng.choice(kids), signal.SIGKILL)
                s.transcript.append("# killed a child process")
        s.read_for(rng.choice([0, 0, 0.005, 0.05, 0.2]))
        if s.p.poll() is not None:
            problem = "the engine ended during the session"
            break
    ending = rng.choice(["stop", "isready", "quit", "end of input"])
    if not problem and ending in ("stop", "isready"):
        if ending == "stop":
            s.send("stop")
        s.send("isready")
        if not s.read_for(60, b"readyok"):
            problem = "no readyok"
    if not problem:
        if ending == "end of input":
            s.transcript.append("# input closed")
            s.p.stdin.close()
        else:
            s.send("quit")
        # A search that ends by itself may still answer first.
        deadline = time.monotonic() + 30
        while s.p.poll() is None and time.monotonic() < deadline:
            s.read_for(0.05)
        if s.p.poll() is None:
            problem = "no exit after %s" % ending
            s.p.kill()
            s.p.wait()
        elif s.p.returncode != 0:
            problem = "exit code %d" % s.p.returncode
    else:
        s.p.kill()
        s.p.wait()
    s.take(s.p.stdout.read() or b"")
    err = s.p.stderr.read().decode("latin-1")
    if not problem and ("Sanitizer" in err or "runtime error" in err):
        problem = "sanitizer report"
    if not problem:
        left = [n for n in os.listdir("/dev/shm") if ("_%d" % s.p.pid) in n and "ZORV_" in n]
        if left:
            problem = "left behind in /dev/shm: %s" % left[:3]
    if not problem:
        problem = judge(oracle, s.transcript, workdir, index)
    return problem, s, err


def judge(oracle, transcript, workdir, index):
    path = os.path.join(workdir, "transcript_%d.txt" % index)
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(line.replace("\n", " ") for line in transcript) + "\n")
    result = subprocess.run([oracle, "--finished", path], capture_output=True, text=True, encoding="latin-1")
    os.remove(path)
    if result.returncode == 0:
        return None
    return "protocol: " + "; ".join(result.stdout.strip().splitlines()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", default="build-sanitize/zorv")
    parser.add_argument("--oracle", default=None,
                        help="the transcript oracle (default: tests/zorv_oracle beside the engine's build)")
    parser.add_argument("--sessions", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    engine = os.path.abspath(args.engine)
    oracle = os.path.abspath(args.oracle or os.path.join(os.path.dirname(engine), "tests", "zorv_oracle"))
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "op.epd"), "w") as f:
            f.write(FENS[1] + " bm e2a6;\n\n" + FENS[3] + "\n")
        for i in range(args.sessions):
            problem, s, err = run_session(engine, oracle, rng, workdir, i)
            print("session %d: %s" % (i + 1, problem or "ok"), flush=True)
            if problem:
                print("\n".join(s.transcript))
                print(s.out.decode("latin-1")[-3000:])
                print(err[-5000:])
                sys.exit(1)


if __name__ == "__main__":
    main()
