#!/usr/bin/env python3
"""Random UCI sessions against the engine binary, the way a GUI or a user
could send them: commands arrive while searches run, "Threads" and "Hash"
change between and during searches, and lines are malformed on purpose.
Sessions end in different ways (with or without "stop", "quit" or the end
of input), so that a move held back or owed is not hidden by a last "stop".

The child processes meet what a busy or hostile machine does to them, at
random moments, during searches and while idle: some are killed (SIGKILL),
some are stopped (SIGSTOP) and continued (SIGCONT) after a few milliseconds
up to about two seconds, some only at the end of the session (the engine is
first asked "isready" while they are still stopped) and some never, so that
the engine has to answer and end on "quit" or the end of input with a
stopped child, and kill it.

After every session the engine must have kept the protocol (the oracle,
tests/oracle_cli: one legal bestmove per go, none before "stop" in an
infinite search, none unasked, a readyok for every isready), have answered
and ended in time (at the end of input a search with a bound of its own
goes on to it and answers first, as the engine promises: one still busy
there after the wait, a garbled bound far out, is ended by the tool and
not counted), have ended with exit code 0, leave no child process
behind, leave no named object in /dev/shm under its shared ids (read from
the children's command lines and the engine's mappings, with its pid as a
fallback) and print no sanitizer report, its children's included (they
write theirs to files, since their own output goes nowhere). A child the
tool stopped is continued or gone before anything is checked, and none
outlives its session: what is left is killed.

    python3 tools/session_fuzz.py [--engine build-sanitize/zorv] [--oracle build-sanitize/tests/zorv_oracle]
                                  [--sessions 200] [--seed 1] [--session N] [--faults kill,stop] [--keep-going]

With --wine PROBE the engine is the Windows build run through Wine (give
tests/windows/wine-zorv as the engine, with ZORV_WINDOWS_ENGINE naming
zorv.exe, and the oracle of a Linux build): its children are found by their
command lines, as Wine's processes are not the engine's own Linux children,
and the named objects left are asked of Windows through PROBE
(named_objects_probe.exe of the Windows build's tests).

Each session's commands and faults come from the seed and the session's
number alone, so "--seed S --session N" plays session N again (the moments
a fault meets differ with the machine's timing). Meant for the sanitizer
build; it prints one line per session and the transcript of a failing one,
and stops at the first unless --keep-going.
"""
import argparse
import os
import random
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "syzygy")

FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "k7/8/1K6/8/8/8/8/7R b - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    # Endings the Syzygy tables of the test data cover, one the fifty-move rule spoils.
    "8/8/8/2rk4/8/8/8/K3Q3 w - - 0 1",
    "2B5/8/8/6n1/8/4k3/K7/4B3 w - - 0 1",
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


def respace(line, rng):
    """Any run of blanks and tabs between the words and around the line, as
    some GUIs and hand-typed input send them."""
    if not line or rng.random() > 0.1:
        return line
    words = line.split(" ")
    gaps = [rng.choice([" ", "  ", "\t", " \t "]) for _ in words[1:]]
    edge = ["", " ", "\t"]
    return rng.choice(edge) + words[0] + "".join(g + w for g, w in zip(gaps, words[1:])) + rng.choice(edge)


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
            ("Move Overhead", rng.choice(["0", "10", "5000", "-1", "x"])),
            ("UCI_LimitStrength", rng.choice(["true", "false"])),
            ("UCI_Elo", rng.choice(["1350", "1800", "2100", "2300", "0", "9999"])),
            ("UCI_ShowWDL", rng.choice(["true", "false"])),
            ("SyzygyPath", rng.choice([TABLES, TABLES + ":" + TABLES, "<empty>", "", "/nonexistent/x"])),
            ("SyzygyProbeDepth", rng.choice(["1", "5", "100", "0", "x"])),
            ("Syzygy50MoveRule", rng.choice(["true", "false"])),
            ("SyzygyProbeLimit", rng.choice(["0", "3", "7", "9"])),
            # In the session's own folder, off, or where no file can be.
            ("Debug Log File", rng.choice(["session.log", "<empty>", "", "/nonexistent/x/zorv.log"])),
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


# Sanitizer builds are slow, and a bench or a deep search asked for just
# before may run on for a while: these are limits, not expected times.
READY_SECONDS = 60
EXIT_SECONDS = 30
# The kernel ends a child once its parent is gone; any longer is a leftover.
GONE_SECONDS = 3
# Stops that end by themselves last from a few milliseconds to about two
# seconds, spread evenly on a log scale so that short ones are common too.
SHORTEST_STOP, LONGEST_STOP = 0.003, 2.0

MAPPED = re.compile(r"/dev/shm/(?:sem\.)?ZORV_(?:OPTEX_(\S+?)_\d+_\d+|PV_HASH_(\S+?)|HASH_(\S+?)|SHARED_(\S+?))"
                    r"(?: \(deleted\))?$")


def proc_stat(pid):
    """(state, parent pid, start time) of a process; None when there is none."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return fields[0], int(fields[1]), int(fields[19])
    except (OSError, IndexError, ValueError):
        return None


def children_of(pid):
    """The children of every thread of pid: any of them may start one."""
    kids = set()
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                kids.update(int(p) for p in f.read().split())
        except (OSError, ValueError):
            pass
    return sorted(kids)


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return [a.decode("latin-1") for a in f.read().split(b"\0")]
    except OSError:
        return []


# Set by --wine: the probe that tells which of the engine's names Windows
# still holds; the engine then is zorv.exe under Wine.
WINE_PROBE = None


def wine_children():
    """(pid, argv) of every zorv.exe child Wine runs, by command line."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            argv = command_line(int(name))
            if len(argv) >= 4 and argv[0].lower().endswith("zorv.exe") and argv[1] == "child" and argv[2]:
                found.append((int(name), argv))
    return found


def wine_objects_of(ids):
    names = []
    for i in ids:
        if i.isdigit():
            names += ["ZORV_%s_%s" % (kind, i) for kind in ("SHARED", "HASH", "PV_HASH", "TABLEBASE")]
            names += ["ZORV_OPTEX_%s_%d_0" % (i, m) for m in range(4)]
    if not names:
        return []
    result = subprocess.run(["wine", WINE_PROBE] + names, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=dict(os.environ, WINEDEBUG="-all"), timeout=60)
    # The probe prints each name it could open, with what it is.
    return [w for w in result.stdout.decode("latin-1").split() if w.startswith("ZORV_")]


def objects_of(ids):
    """Our names in /dev/shm: "ZORV_<KIND>_<id>", semaphores with two numbers after the id."""
    if WINE_PROBE:
        return wine_objects_of(ids)
    patterns = [re.compile(r"(?:sem\.)?ZORV_[A-Z]+(?:_[A-Z]+)*_%s(?:_\d+_\d+)?" % re.escape(i)) for i in ids]
    try:
        names = os.listdir("/dev/shm")
    except OSError:
        return []
    return sorted(n for n in names if any(p.fullmatch(n) for p in patterns))


class Child:
    def __init__(self, pid, start, index, shared_id):
        self.pid, self.start, self.index, self.shared_id = pid, start, index, shared_id
        self.stopped_at = None  # set while the tool holds it stopped
        self.resume = None  # when the tool continues it: a time, "end" or "never"

    def exists(self):
        # The start time tells a reused pid from this child; a zombie is gone.
        st = proc_stat(self.pid)
        return st is not None and st[2] == self.start and st[0] not in "ZX"

    def belongs_to(self, engine_pid):
        if WINE_PROBE:
            return self.exists()
        st = proc_stat(self.pid)
        return st is not None and st[2] == self.start and st[0] not in "ZX" and st[1] == engine_pid

    def signal(self, sig):
        # Checked again right before: a child that has gone must not let the
        # signal reach whatever process got its pid.
        if not self.exists():
            return False
        try:
            os.kill(self.pid, sig)
            return True
        except ProcessLookupError:
            return False

    def __str__(self):
        return "child %s (pid %d)" % (self.index, self.pid)


class Session:
    def __init__(self, engine, workdir, faults):
        log = os.path.join(workdir, "sanitizer")
        # Children write to /dev/null: their reports go to files instead.
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:log_path=" + log,
                   UBSAN_OPTIONS="print_stacktrace=1:log_path=" + log)
        self.p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  cwd=workdir, env=env, bufsize=0)
        # Never blocked by an engine that stops reading or writing: the
        # tool has to go on to judge it.
        for stream in (self.p.stdin, self.p.stdout, self.p.stderr):
            os.set_blocking(stream.fileno(), False)
        self.pending = b""
        self.out = b""
        self.err = b""
        self.open = {"stdout": True, "stderr": True}
        self.transcript = []
        self.faults = faults
        self.kids = {}  # pid: Child, every child seen in this session
        self.ids = {str(self.p.pid)}  # the pid for builds that name objects by it
        self.events = []  # (time, "kill" or "stop"), in time order
        self.ending = False
        self.counts = {"stopped": 0, "killed": 0}
        self.next_poll = self.next_maps = 0.0
        self.searching_at_end = False

    def note(self, text):
        self.transcript.append("# " + text)

    def send(self, line):
        """Sends line; returns where its answers may start in the output."""
        # What has come back already goes into the transcript first.
        self.read_for(0)
        self.transcript.append("> " + line)
        self.pending += (line + "\n").encode("latin-1", "replace")
        self.flush()
        return len(self.out)

    def flush(self):
        if not self.pending or self.p.stdin.closed:
            return
        try:
            written = os.write(self.p.stdin.fileno(), self.pending)
            self.pending = self.pending[written:]
        except BlockingIOError:
            pass
        except (BrokenPipeError, ConnectionResetError):
            self.pending = b""

    def close_input(self, seconds):
        """The end of input once all sent lines are taken; False when the engine took them not in time."""
        end = time.monotonic() + seconds
        while self.pending and time.monotonic() < end and self.p.poll() is None:
            self.read_for(0.02)
        taken = not self.pending or self.p.poll() is not None
        self.p.stdin.close()
        return taken

    def take(self, chunk):
        start = len(self.out) - len(self.out.split(b"\n")[-1])
        self.out += chunk
        for line in self.out[start:].split(b"\n")[:-1]:
            self.transcript.append("< " + line.decode("latin-1"))

    def read_for(self, seconds, until=None, since=0):
        """Reads and plays the faults due for seconds; with until, True as soon as it is in the output from since."""
        end = time.monotonic() + seconds
        while True:
            if until is not None and until in self.out[since:]:
                return True
            self.watch_children()
            self.play_faults()
            now = time.monotonic()
            # Short waits: new children are looked for, faults fall on time.
            wait = max(0.0, min(end - now, 0.01, (self.events[0][0] - now) if self.events else 1))
            streams = [s for s, name in ((self.p.stdout, "stdout"), (self.p.stderr, "stderr")) if self.open[name]]
            writing = [self.p.stdin] if self.pending and not self.p.stdin.closed else []
            if streams or writing:
                readable, writable, _ = select.select(streams, writing, [], wait)
            else:
                time.sleep(wait)
                readable = writable = []
            if writable:
                self.flush()
            for stream in readable:
                try:
                    chunk = os.read(stream.fileno(), 65536)
                except BlockingIOError:
                    continue
                if stream is self.p.stderr:
                    self.err += chunk
                    self.open["stderr"] = bool(chunk)
                else:
                    self.take(chunk)
                    self.open["stdout"] = bool(chunk)
            if until is not None and (until in self.out[since:] or not self.open["stdout"]):
                return until in self.out[since:]
            if time.monotonic() >= end:
                return until is None

    def ask_ready(self, when):
        """Sends isready; what went wrong when no readyok came."""
        since = self.send("isready")
        if self.read_for(READY_SECONDS, b"readyok", since):
            return None
        if self.p.poll() is not None:
            return "the engine ended (%s) without the readyok asked %s" % (exit_problem(self.p.returncode), when)
        return "no readyok in %d s, asked %s%s" % (READY_SECONDS, when, self.while_held())

    def still_searching(self):
        """The engine is alive, busy on a processor, and its last "go" had a bound of its own."""
        gos = [line for line in self.transcript if line.startswith("> ") and line[2:].split()[:1] == ["go"]]
        if not gos or "infinite" in gos[-1] or "ponder" in gos[-1]:
            return False

        def processor_seconds():
            try:
                with open("/proc/%d/stat" % self.p.pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
            except (OSError, IndexError, ValueError):
                return 0.0

        before = processor_seconds()
        self.read_for(1)
        return self.p.poll() is None and processor_seconds() - before > 0.5

    def read_rest(self, seconds=5):
        end = time.monotonic() + seconds
        while (self.open["stdout"] or self.open["stderr"]) and time.monotonic() < end:
            self.read_for(0.02)

    def watch_children(self):
        now = time.monotonic()
        if now < self.next_poll or self.p.poll() is not None:
            return
        self.next_poll = now + (0.05 if WINE_PROBE else 0.01)
        if WINE_PROBE:
            for pid, argv in wine_children():
                st = proc_stat(pid)
                known = self.kids.get(pid)
                if st is not None and not (known and known.start == st[2]):
                    self.kids[pid] = Child(pid, st[2], argv[3], argv[2])
                    self.ids.add(argv[2])
            return
        for pid in children_of(self.p.pid):
            st = proc_stat(pid)
            known = self.kids.get(pid)
            if st is None or (known and known.start == st[2]):
                continue
            argv = command_line(pid)
            # Until its exec a new child still shows the engine's command line.
            if len(argv) < 4 or argv[1] != "child" or not argv[2]:
                continue
            self.kids[pid] = Child(pid, st[2], argv[3], argv[2])
            self.ids.add(argv[2])
        # The engine's mappings name its objects even when no child runs.
        if now >= self.next_maps:
            self.next_maps = now + 0.5
            try:
                with open("/proc/%d/maps" % self.p.pid) as f:
                    for line in f:
                        found = MAPPED.search(line.rstrip("\n")) if "/dev/shm/" in line else None
                        if found:
                            self.ids.add(next(g for g in found.groups() if g))
            except OSError:
                pass

    def schedule(self, delay, what):
        self.events.append((time.monotonic() + delay, what))
        self.events.sort(key=lambda event: event[0])

    def running_children(self):
        return [c for _, c in sorted(self.kids.items()) if c.belongs_to(self.p.pid)]

    def play_faults(self):
        now = time.monotonic()
        while self.events and self.events[0][0] <= now:
            what = self.events.pop(0)[1]
            # Drawn whether or not a child is there to take the fault, so
            # that the faults after it stay the same.
            pick, kind, length = self.faults.random(), self.faults.random(), self.faults.random()
            if self.p.poll() is not None:
                continue
            kids = self.running_children()
            if what == "stop":
                kids = [c for c in kids if c.stopped_at is None]
            if not kids:
                continue
            child = kids[int(pick * len(kids))]
            if what == "kill":
                if child.signal(signal.SIGKILL):
                    child.stopped_at = None
                    self.counts["killed"] += 1
                    self.note("killed %s" % child)
            elif child.signal(signal.SIGSTOP):
                child.stopped_at = now
                self.counts["stopped"] += 1
                if kind < 0.6:
                    seconds = SHORTEST_STOP * (LONGEST_STOP / SHORTEST_STOP) ** length
                    child.resume = now + seconds
                    self.note("stopped %s for %.3f s" % (child, seconds))
                elif kind < 0.8 and not self.ending:
                    child.resume = "end"
                    self.note("stopped %s until the end of the session" % child)
                else:
                    child.resume = "never"
                    self.note("stopped %s for good" % child)
        for child in list(self.kids.values()):
            if child.stopped_at is not None and isinstance(child.resume, float) and child.resume <= now:
                self.continue_child(child)

    def continue_child(self, child):
        if child.signal(signal.SIGCONT):
            self.note("continued %s after %.3f s" % (child, time.monotonic() - child.stopped_at))
        child.stopped_at = None

    def held(self, resume=None):
        return [c for _, c in sorted(self.kids.items())
                if c.stopped_at is not None and c.exists() and resume in (None, c.resume)]

    def while_held(self):
        held = self.held()
        if not held:
            return ""
        return " while the tool held %s stopped" % ", ".join(
            "%s (for %.1f s)" % (c, time.monotonic() - c.stopped_at) for c in held)

    def strays(self):
        """Children of this engine that are not its children any more: seen here, or found by their shared id."""
        found = {c.pid: c for c in self.kids.values() if c.exists()}
        for name in os.listdir("/proc"):
            if not name.isdigit() or int(name) in found:
                continue
            argv = command_line(int(name))
            st = proc_stat(int(name))
            if (st and st[0] not in "ZX" and len(argv) >= 4 and argv[1] == "child" and argv[2] in self.ids and
                    (not WINE_PROBE or argv[0].lower().endswith("zorv.exe"))):
                found[int(name)] = Child(int(name), st[2], argv[3], argv[2])
        return [c for _, c in sorted(found.items())]

    def end_children(self):
        """Waits for the children to go after the engine; kills and returns those that stay."""
        end = time.monotonic() + GONE_SECONDS
        while any(c.exists() for c in self.kids.values()) and time.monotonic() < end:
            time.sleep(0.02)
        left = self.strays()
        # Continued first, so that no stopped child of ours is left to
        # anyone, whatever the kill does.
        for child in left:
            child.signal(signal.SIGCONT)
            child.signal(signal.SIGKILL)
        end = time.monotonic() + GONE_SECONDS
        while any(c.exists() for c in left) and time.monotonic() < end:
            time.sleep(0.02)
        return left

    def abandon(self):
        """Nothing of the session outlives it, whatever happened (an exception, an interrupt)."""
        if self.p.poll() is None:
            self.p.kill()
            self.p.wait()
        for child in self.kids.values():
            child.signal(signal.SIGKILL)


def sanitizer_logs(workdir):
    text = ""
    for name in sorted(os.listdir(workdir)):
        if name.startswith("sanitizer."):
            path = os.path.join(workdir, name)
            with open(path, encoding="latin-1") as f:
                text += "== %s\n%s" % (name, f.read())
            os.remove(path)
    return text


def exit_problem(code):
    if code >= 0:
        return "exit code %d" % code
    try:
        return "ended by %s" % signal.Signals(-code).name
    except ValueError:
        return "ended by signal %d" % -code


def run_session(engine, oracle, workdir, seed, number, faults):
    rng = random.Random("%d:%d" % (seed, number))
    # Faults draw from their own generator: the commands stay the same with
    # any --faults.
    fault_rng = random.Random("%d:%d:faults" % (seed, number))
    s = Session(engine, workdir, fault_rng)
    problems = []
    try:
        play(s, rng, fault_rng, faults, problems)
        if s.p.poll() is None:
            s.note("the tool killed the engine")
            s.p.kill()
            s.p.wait()
        s.read_rest()
        left = s.end_children()
        if left:
            problems.append("left running after the engine ended (now killed): %s" % ", ".join(
                "%s%s" % (c, ", stopped by the tool" if c.stopped_at is not None else "") for c in left))
        names = objects_of(s.ids)
        if names:
            if s.p.returncode == 0 or WINE_PROBE:
                problems.append("left behind %s: %s" % ("in Windows" if WINE_PROBE else "in /dev/shm", names[:4]))
            # Else the engine could not clean up; later sessions must not meet them.
            for name in names:
                try:
                    os.remove(os.path.join("/dev/shm", name))
                except OSError:
                    pass
    finally:
        s.abandon()
    err = s.err.decode("latin-1")
    reports = sanitizer_logs(workdir)
    if reports or "Sanitizer" in err or "runtime error" in err:
        problems.append("sanitizer report")
    if not problems:
        problem = judge(oracle, s.transcript, workdir, number, not s.searching_at_end)
        if problem:
            problems.append(problem)
    return problems, s, err + reports


def play(s, rng, fault_rng, faults, problems):
    for _ in range(rng.randrange(5, 40)):
        s.send(respace(garble(random_line(rng), rng), rng))
        # Four draws each step, used or not, to keep the fault mix seeded.
        kill, stop, kill_delay, stop_delay = (fault_rng.random() for _ in range(4))
        # Mostly at once or soon after the command, now and then well into
        # a search or the idle time after it.
        if "kill" in faults and kill < 0.03:
            s.schedule(0.5 * kill_delay ** 2, "kill")
        if "stop" in faults and stop < 0.05:
            s.schedule(0.5 * stop_delay ** 2, "stop")
        s.read_for(rng.choice([0, 0, 0.005, 0.05, 0.2]))
        if s.p.poll() is not None:
            problems.append("the engine ended during the session (%s)%s"
                            % (exit_problem(s.p.returncode), s.while_held()))
            return
    ending = rng.choice(["stop", "isready", "quit", "end of input"])
    last_stop, last_stop_delay = fault_rng.random(), fault_rng.random()
    # Children stopped until the end: the engine must answer while they
    # still are, then go on with them.
    held = s.held("end")
    if held:
        problem = s.ask_ready("before the children held until the end were continued")
        if problem:
            problems.append(problem)
            return
        for child in held:
            s.continue_child(child)
    s.ending = True
    # Now and then a child stops just as the session ends.
    if "stop" in faults and last_stop < 0.15:
        s.schedule(0.05 * last_stop_delay, "stop")
    if ending in ("stop", "isready"):
        if ending == "stop":
            s.send("stop")
        problem = s.ask_ready("at the end")
        if problem:
            problems.append(problem)
            return
    if ending == "end of input":
        s.note("input closed")
        if not s.close_input(EXIT_SECONDS):
            problems.append("input not read for %d s%s" % (EXIT_SECONDS, s.while_held()))
            return
    else:
        s.send("quit")
    # A search that ends by itself may still answer first.
    deadline = time.monotonic() + EXIT_SECONDS
    while s.p.poll() is None and time.monotonic() < deadline:
        s.read_for(0.05)
    if s.p.poll() is None and ending == "end of input" and s.still_searching():
        # A search with a bound of its own finishes and answers before the
        # engine meets the end of input; a bound far out (a garbled number)
        # keeps it going, which is no fault.
        s.note("still searching to its own bound at the end of input")
        s.searching_at_end = True
    elif s.p.poll() is None:
        problems.append("no exit in %d s after %s%s" % (EXIT_SECONDS, ending, s.while_held()))
    elif s.p.returncode != 0:
        problems.append(exit_problem(s.p.returncode))


def judge(oracle, transcript, workdir, number, finished=True):
    path = os.path.join(workdir, "transcript_%d.txt" % number)
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(line.replace("\n", " ") for line in transcript) + "\n")
    result = subprocess.run([oracle] + (["--finished"] if finished else []) + [path], capture_output=True, text=True, encoding="latin-1")
    os.remove(path)
    if result.returncode == 0:
        return None
    return "protocol: " + "; ".join(result.stdout.strip().splitlines()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default="build-sanitize/zorv")
    parser.add_argument("--oracle", default=None,
                        help="the transcript oracle (default: tests/zorv_oracle beside the engine's build)")
    parser.add_argument("--sessions", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--session", type=int, help="play only this session of the seed's run (counted from 1)")
    parser.add_argument("--faults", default="kill,stop",
                        help="what is done to child processes, comma-separated: kill, stop; none for nothing")
    parser.add_argument("--keep-going", action="store_true", help="go on after a failing session")
    parser.add_argument("--wine", metavar="PROBE", help="the engine is zorv.exe under Wine; PROBE tells its names")
    args = parser.parse_args()
    global WINE_PROBE, GONE_SECONDS
    if args.wine:
        WINE_PROBE = os.path.abspath(args.wine)
        # A child ends with the parent through the job or its watch on the
        # parent, both through Wine's server.
        GONE_SECONDS = 10
    faults = set() if args.faults == "none" else set(args.faults.split(","))
    if faults - {"kill", "stop"}:
        parser.error("--faults takes kill, stop or none")
    engine = os.path.abspath(args.engine)
    oracle = os.path.abspath(args.oracle or os.path.join(os.path.dirname(engine), "tests", "zorv_oracle"))
    # A run ended from outside still ends its engine and frees its children.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    numbers = [args.session] if args.session else range(1, args.sessions + 1)
    failed = []
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "op.epd"), "w") as f:
            f.write(FENS[1] + " bm e2a6;\n\n" + FENS[3] + "\n")
        for number in numbers:
            problems, s, err = run_session(engine, oracle, workdir, args.seed, number, faults)
            faults_done = ", ".join("%s %d" % (k, v) for k, v in s.counts.items() if v)
            print("session %d: %s%s" % (number, "; ".join(problems) or "ok",
                                        " (children %s)" % faults_done if faults_done else ""), flush=True)
            if problems:
                failed.append((number, problems[0]))
                print("\n".join(s.transcript))
                print(s.out.decode("latin-1")[-3000:])
                print(err[-5000:])
                print("again: %s --seed %d --session %d --faults %s" % (
                    sys.argv[0], args.seed, number, ",".join(sorted(faults)) or "none"), flush=True)
                if not args.keep_going:
                    sys.exit(1)
    if failed:
        print("%d of %d sessions failed:" % (len(failed), len(numbers)))
        for number, problem in failed:
            print("  session %d: %s" % (number, problem))
        sys.exit(1)


if __name__ == "__main__":
    main()
