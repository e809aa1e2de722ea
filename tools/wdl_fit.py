#!/usr/bin/env python3
"""Fits the model behind "UCI_ShowWDL": the chances of a win, a draw and a
loss given the engine's score and the material on the board.

The engine plays itself at the clock users play at (10+0.1 by default)
from the match runner's book (tools/data/openings.epd, 300 positions after
eight moves), each opening twice with the colours reversed; a game record
file (tests/data/games.txt) works too, its positions after a random ply
from 8 to 16. Every move gives a sample: the mover's last reported score,
the material of the position it moved from, and how the game ended for the
mover. Samples are written as each game ends, so a run cut short can still
be fitted. The model

    win  = 1 / (1 + exp(-( g(score) - a(x)) / b(x)))
    loss = 1 / (1 + exp(-(-g(score) - a(x)) / b(x)))
    draw = 1 - win - loss,    x = clamp(material, low, high) / 58
    g(s) = s + sign(s) max(0, p0 + p1 x) (1 - exp(-|s| / r))

with a and b cubic in x is fitted by maximum likelihood (p0, p1 and r by
a pattern search around the fit of a and b). The games fall
into five folds by opening; each fold is judged by the fit on the other
four, so the calibration tables show only predictions for games the
model did not see. The fit on all the games is printed as the C++ block
of shell/wdl_model.cpp.

    python3 tools/wdl_fit.py --engine build/zorv --games 600 --concurrency 6 --samples wdl.tsv
    python3 tools/wdl_fit.py --fit-only wdl.tsv [more.tsv ...]

Material counts pawns 1, knights and bishops 3, rooks 5, queens 9, both
sides together (78 at the start). Only the standard library is needed.
"""
import argparse
import math
import os
import random
import select
import subprocess
import sys
import threading
import time

REFERENCE_MATERIAL = 58.0
DEFAULT_LOW, DEFAULT_HIGH = 4, 78
PIECE_VALUES = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9, "k": 0}
WIN, DRAW, LOSS = "W", "D", "L"
FLIP = {WIN: LOSS, DRAW: DRAW, LOSS: WIN}


# ---------------------------------------------------------------------------
# The board: only what a referee needs. The engine chooses every move, so
# moves are applied, never generated; the referee tracks material, the
# fifty-move count, repetitions and whether a side is in check.

def square(text):
    return (ord(text[0]) - 97) + 8 * (ord(text[1]) - 49)


KNIGHT_STEPS = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]
KING_STEPS = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]
ROOK_RAYS = [(1, 0), (-1, 0), (0, 1), (0, -1)]
BISHOP_RAYS = [(1, 1), (1, -1), (-1, 1), (-1, -1)]


class Board:
    def __init__(self, fen):
        fields = fen.split()
        self.squares = [""] * 64
        for rank_index, row in enumerate(fields[0].split("/")):
            file = 0
            for c in row:
                if c.isdigit():
                    file += int(c)
                else:
                    self.squares[8 * (7 - rank_index) + file] = c
                    file += 1
        self.white_to_move = fields[1] == "w"
        self.castling = "" if len(fields) < 3 or fields[2] == "-" else fields[2]
        self.ep = None if len(fields) < 4 or fields[3] == "-" else square(fields[3])
        self.halfmove = int(fields[4]) if len(fields) > 4 else 0
        self.history = [self.key()]

    def key(self):
        return ("".join(s or "." for s in self.squares), self.white_to_move, self.castling, self.ep)

    def material(self):
        return sum(PIECE_VALUES[s.lower()] for s in self.squares if s)

    def apply(self, move):
        frm, to = square(move[0:2]), square(move[2:4])
        piece = self.squares[frm]
        if not piece:
            raise ValueError("no man on the square the move leaves: " + move)
        white = piece.isupper()
        captured = self.squares[to]
        kind = piece.lower()
        if kind == "p" and frm % 8 != to % 8 and not captured:
            # En passant: the pawn taken stands beside the one that takes.
            captured = self.squares[8 * (frm // 8) + to % 8]
            self.squares[8 * (frm // 8) + to % 8] = ""
        if kind == "k" and abs(frm % 8 - to % 8) == 2:
            rook_from, rook_to = (frm + 3, frm + 1) if to > frm else (frm - 4, frm - 1)
            self.squares[rook_to], self.squares[rook_from] = self.squares[rook_from], ""
        if len(move) > 4:
            piece = move[4].upper() if white else move[4].lower()
        self.squares[to], self.squares[frm] = piece, ""

        lost = set()
        if kind == "k":
            lost |= set("KQ" if white else "kq")
        for corner, right in ((0, "Q"), (7, "K"), (56, "q"), (63, "k")):
            if frm == corner or to == corner:
                lost.add(right)
        self.castling = "".join(c for c in self.castling if c not in lost)

        # An en passant square counts for repetitions only where a pawn could take there.
        self.ep = None
        if kind == "p" and abs(to - frm) == 16:
            enemy = "p" if white else "P"
            beside = [to - 1] if to % 8 == 7 else [to + 1] if to % 8 == 0 else [to - 1, to + 1]
            if any(self.squares[s] == enemy for s in beside):
                self.ep = (frm + to) // 2

        self.white_to_move = not self.white_to_move
        if kind == "p" or captured:
            self.halfmove = 0
            self.history = []
        else:
            self.halfmove += 1
        self.history.append(self.key())

    def attacked_by(self, target, white):
        """Whether a man of that colour attacks the square."""
        tf, tr = target % 8, target // 8

        def man(f, r):
            return self.squares[8 * r + f] if 0 <= f < 8 and 0 <= r < 8 else None

        def own(c, kind):
            return c and c.lower() == kind and c.isupper() == white

        pawn_rank = tr - 1 if white else tr + 1
        if any(own(man(tf + df, pawn_rank), "p") for df in (-1, 1)):
            return True
        if any(own(man(tf + df, tr + dr), "n") for df, dr in KNIGHT_STEPS):
            return True
        if any(own(man(tf + df, tr + dr), "k") for df, dr in KING_STEPS):
            return True
        for rays, kinds in ((ROOK_RAYS, "rq"), (BISHOP_RAYS, "bq")):
            for df, dr in rays:
                f, r = tf + df, tr + dr
                while 0 <= f < 8 and 0 <= r < 8:
                    c = self.squares[8 * r + f]
                    if c:
                        if c.isupper() == white and c.lower() in kinds:
                            return True
                        break
                    f, r = f + df, r + dr
        return False

    def in_check(self):
        king = "K" if self.white_to_move else "k"
        return self.attacked_by(self.squares.index(king), not self.white_to_move)

    def repeated_three_times(self):
        return self.history.count(self.history[-1]) >= 3

    def insufficient_material(self):
        men = [(i, s.lower()) for i, s in enumerate(self.squares) if s and s.lower() != "k"]
        if any(kind in "pqr" for _, kind in men):
            return False
        if len(men) <= 1:
            return True
        # Bishops only, all on squares of one colour: no mate is possible.
        return all(kind == "b" for _, kind in men) and len({(i % 8 + i // 8) % 2 for i, _ in men}) == 1


# ---------------------------------------------------------------------------
# An engine process, read with time-outs so that a hung engine costs a game,
# not the run.

class EngineFailure(Exception):
    pass


class Engine:
    def __init__(self, path, hash_mb, overhead_ms):
        self.path, self.hash_mb, self.overhead_ms = path, hash_mb, overhead_ms
        self.start()

    def start(self):
        self.proc = subprocess.Popen([self.path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0)
        self.buffer = b""
        self.send("uci")
        self.wait_for("uciok", 30)
        # Threads first: the engine starts with one process per processor.
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value %d" % self.hash_mb)
        # What a loaded machine adds between the engine's answer and the clock here.
        self.send("setoption name Move Overhead value %d" % self.overhead_ms)
        self.ready()

    def restart(self):
        self.close()
        self.start()

    def send(self, line):
        try:
            self.proc.stdin.write((line + "\n").encode())
            self.proc.stdin.flush()
        except OSError as e:
            raise EngineFailure("the engine took no input: %s" % e)

    def read_line(self, deadline):
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise EngineFailure("no answer in time")
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise EngineFailure("the engine ended")
                self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace").strip()

    def wait_for(self, prefix, seconds):
        deadline = time.monotonic() + seconds
        while True:
            line = self.read_line(deadline)
            if line.startswith(prefix):
                return line

    def ready(self):
        self.send("isready")
        self.wait_for("readyok", 30)

    def search(self, position, go, seconds):
        """The move and the last score reported before it: ("cp", n), ("mate", n) or None."""
        self.send(position)
        self.send(go)
        deadline = time.monotonic() + seconds
        score = None
        while True:
            line = self.read_line(deadline)
            if line.startswith("bestmove"):
                fields = line.split()
                return (fields[1] if len(fields) > 1 else "0000"), score
            if line.startswith("info ") and " score " in line:
                fields = line.split()
                at = fields.index("score")
                if at + 2 < len(fields) and fields[at + 1] in ("cp", "mate"):
                    score = (fields[at + 1], int(fields[at + 2]))

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except (EngineFailure, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


# ---------------------------------------------------------------------------
# Openings and games.

def read_records(path):
    """The games of the project's records: per game its FENs, one per ply."""
    games, fens = [], None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("game"):
                fens = []
                games.append(fens)
            elif line and fens is not None:
                fens.append(line.split(" ", 1)[1])
    return games


def read_positions(path):
    """An opening book: one FEN or EPD line per position (4 fields and
    optional counters; what follows a ';' and lines starting with '#' are
    skipped)."""
    fens = []
    with open(path) as f:
        for line in f:
            line = line.split(";", 1)[0].strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            counters = fields[4:6] if len(fields) >= 6 and all(c.isdigit() for c in fields[4:6]) else ["0", "1"]
            fens.append(" ".join(fields[:4] + counters))
    return fens


def is_game_record(path):
    with open(path) as f:
        for line in f:
            if line.strip():
                return line.startswith("game")
    return False


def choose_openings(games, count, rng, first_ply=8, last_ply=16):
    """count positions after a random ply of a random game, distinct while the records allow."""
    eligible = [(g, p) for g, fens in enumerate(games) for p in range(first_ply, min(last_ply, len(fens)) + 1)]
    if not eligible:
        raise SystemExit("no game of the records is %d plies long" % first_ply)
    chosen = []
    while len(chosen) < count:
        batch = eligible[:]
        rng.shuffle(batch)
        chosen.extend(batch[:count - len(chosen)])
    return [games[g][p - 1] for g, p in chosen]


class Settings:
    def __init__(self, args):
        base, _, inc = args.tc.partition("+")
        self.base_ms = int(round(float(base) * 1000))
        self.inc_ms = int(round(float(inc or 0) * 1000))
        self.max_plies = args.max_plies
        self.adjudicate_plies = args.adjudicate_plies
        self.adjudicate_score = args.adjudicate_score


def play_game(engines, fen, settings):
    """Plays one game; engines[0] has White. Returns (result for White, end, records);
    a record is (ply, score or None for a mate, material, in check, White moved)."""
    board = Board(fen)
    for e in engines:
        e.send("ucinewgame")
        e.ready()
    moves, records = [], []
    clock = [settings.base_ms, settings.base_ms]
    decisive_run, decisive_sign = 0, 0
    while True:
        side = 0 if board.white_to_move else 1
        position = "position fen " + fen + (" moves " + " ".join(moves) if moves else "")
        go = "go wtime %d btime %d winc %d binc %d" % (max(clock[0], 1), max(clock[1], 1),
                                                       settings.inc_ms, settings.inc_ms)
        started = time.monotonic()
        move, score = engines[side].search(position, go, clock[side] / 1000.0 + 10)
        clock[side] -= int((time.monotonic() - started) * 1000)
        mover_wins = WIN if side == 0 else LOSS
        if clock[side] < 0:
            return FLIP[mover_wins], "time", records
        clock[side] += settings.inc_ms
        if move == "0000":
            if board.in_check():
                return FLIP[mover_wins], "mate", records
            return DRAW, "stalemate", records

        value = None if score is None or score[0] == "mate" else score[1]
        records.append((len(moves), value, board.material(), board.in_check(), side == 0))
        board.apply(move)
        moves.append(move)

        # Both sides agreeing on a big score for long enough: the game is decided.
        if score is not None and settings.adjudicate_plies > 0:
            big = score[0] == "mate" or abs(score[1]) >= settings.adjudicate_score
            sign = (1 if (score[0] == "mate" and score[1] > 0) or (score[0] == "cp" and score[1] > 0) else -1)
            sign = sign if side == 0 else -sign
            if big and sign == decisive_sign:
                decisive_run += 1
            else:
                decisive_run, decisive_sign = (1, sign) if big else (0, 0)
            if decisive_run >= settings.adjudicate_plies:
                return (WIN if decisive_sign > 0 else LOSS), "adjudicated", records

        if board.halfmove >= 100:
            return DRAW, "fifty moves", records
        if board.repeated_three_times():
            return DRAW, "repetition", records
        if board.insufficient_material():
            return DRAW, "material", records
        if len(moves) >= settings.max_plies:
            return DRAW, "length", records


def self_play(args):
    rng = random.Random(args.seed)
    if is_game_record(args.openings):
        openings = choose_openings(read_records(args.openings), (args.games + 1) // 2, rng)
    else:
        # A book is played in its own order, every opening once each way
        # round, so that a run cut short still covers a stretch of it.
        book = read_positions(args.openings)
        openings = [book[i % len(book)] for i in range((args.games + 1) // 2)]
    settings = Settings(args)
    out = open(args.samples, "w") if args.samples else None
    if out:
        out.write("# wdl samples: engine %s, tc %s, seed %d, openings %s\n" %
                  (args.engine, args.tc, args.seed, os.path.basename(args.openings)))
        out.write("# game\tply\tscore\tmaterial\tcheck\tresult\n")
        out.flush()
    samples, ends, lock = [], {}, threading.Lock()
    next_game = [0]
    results = {WIN: 0, DRAW: 0, LOSS: 0}
    started = time.monotonic()
    failures = []

    def worker():
        engines = [Engine(args.engine, args.hash, args.move_overhead) for _ in range(2)]
        try:
            while True:
                with lock:
                    game = next_game[0]
                    if game >= args.games:
                        return
                    next_game[0] += 1
                # The two games of an opening, with the colours reversed.
                pair = engines if game % 2 == 0 else engines[::-1]
                game_started = time.monotonic()
                try:
                    result, end, records = play_game(pair, openings[game // 2], settings)
                except (EngineFailure, ValueError) as e:
                    with lock:
                        failures.append("game %d: %s" % (game, e))
                    for engine in engines:
                        engine.restart()
                    continue
                rows = []
                if end != "time":  # a flag says nothing about the position
                    for ply, score, material, check, white_moved in records:
                        if score is None:
                            continue
                        outcome = result if white_moved else FLIP[result]
                        rows.append((game, ply, score, material, int(check), outcome))
                with lock:
                    results[result] += 1
                    ends[end] = ends.get(end, 0) + 1
                    samples.extend(rows)
                    if out:
                        # Each game's end as a comment: a run cut short still tells its games.
                        out.write("# end %d\t%s\t%s\t%d plies\t%.1f s\n" %
                                  (game, result, end, len(records), time.monotonic() - game_started))
                        out.writelines("%d\t%d\t%d\t%d\t%d\t%s\n" % row for row in rows)
                        out.flush()
                    done = sum(results.values())
                    if done % 50 == 0 or done == args.games:
                        print("%d games (White %d, draws %d, Black %d), %d samples, %.0f s" %
                              (done, results[WIN], results[DRAW], results[LOSS], len(samples),
                               time.monotonic() - started), file=sys.stderr, flush=True)
        finally:
            for engine in engines:
                engine.close()

    threads = [threading.Thread(target=worker) for _ in range(args.concurrency)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if out:
        out.close()
    elapsed = time.monotonic() - started
    summary = ["Self-play: %d games at %s, %d at once, in %.0f s (%.1f s a game)" %
               (sum(results.values()), args.tc, args.concurrency, elapsed,
                elapsed * args.concurrency / max(1, sum(results.values()))),
               "  White %d, draws %d, Black %d; ends: %s" %
               (results[WIN], results[DRAW], results[LOSS],
                ", ".join("%s %d" % kv for kv in sorted(ends.items())))]
    if failures:
        summary.append("  %d games lost to engine failures (first: %s)" % (len(failures), failures[0]))
    return samples, summary


def read_samples(paths):
    """The samples of the files, and the clock their games were played at."""
    samples, clocks = [], set()
    for index, path in enumerate(paths):
        with open(path) as f:
            for line in f:
                if line.startswith("# wdl samples:") and ", tc " in line:
                    clocks.add(line.split(", tc ")[1].split(",")[0].strip())
                if line.startswith("#") or not line.strip():
                    continue
                game, ply, score, material, check, outcome = line.split()
                # Games of different files are different games.
                samples.append((index * 1000000 + int(game), int(ply), int(score), int(material), int(check),
                                outcome))
    return samples, "/".join(sorted(clocks)) or "an unknown clock"


# ---------------------------------------------------------------------------
# The model and its fit.

def sigmoid(u):
    if u >= 0:
        return 1.0 / (1.0 + math.exp(-u))
    e = math.exp(u)
    return e / (1.0 + e)


def draw_chance(score, a, b):
    """1 - win - loss, taken as the difference of two small numbers rather
    than of two near 1: far from 0 the draw is tiny but never nothing."""
    s = abs(score)
    return sigmoid((a - s) / b) - sigmoid((-s - a) / b)


class Model:
    """a and b polynomials of the given degree in x = clamp(material) / 58,
    of the score stretched near 0 by push and reach (see stretch)."""

    def __init__(self, degree, low, high, params=None, push=(0.0, 0.0), reach=1.0):
        self.degree, self.low, self.high = degree, low, high
        self.params = params or ([0.0] * (2 * (degree + 1)))
        self.push, self.reach = tuple(push), reach

    def stretch(self, score, material):
        """The score moved away from 0 by push(x) = max(0, p0 + p1 x), most
        of it within a few times reach of 0: in the endgame the engine's
        games are drawn far more often at a level score, and far less often
        at a small edge, than one logistic curve of the score allows."""
        x = min(max(material, self.low), self.high) / REFERENCE_MATERIAL
        push = max(0.0, self.push[0] + self.push[1] * x)
        if not push:
            return score
        bonus = push * (1.0 - math.exp(-abs(score) / self.reach))
        return score + bonus if score >= 0 else score - bonus

    def basis(self, material):
        x = min(max(material, self.low), self.high) / REFERENCE_MATERIAL
        return [x ** k for k in range(self.degree + 1)]

    def shape(self, material, params=None):
        p = params or self.params
        n = self.degree + 1
        basis = self.basis(material)
        return sum(c * v for c, v in zip(p[:n], basis)), sum(c * v for c, v in zip(p[n:], basis))

    def chances(self, score, material):
        a, b = self.shape(material)
        s = self.stretch(score, material)
        return sigmoid((s - a) / b), draw_chance(s, a, b), sigmoid((-s - a) / b)


def group(samples, model):
    """Counts of (win, draw, loss) per score, per clamped material."""
    groups = {}
    for _, _, score, material, _, outcome in samples:
        m = min(max(material, model.low), model.high)
        rows = groups.setdefault(m, {})
        counts = rows.setdefault(model.stretch(score, m), [0, 0, 0])
        counts["WDL".index(outcome)] += 1
    return {m: [(s, c[0], c[1], c[2]) for s, c in rows.items()] for m, rows in groups.items()}


def objective(model, params, groups, derivatives):
    """Negative log-likelihood; with derivatives also its gradient and the
    Fisher information (the expected Hessian, never indefinite)."""
    n = model.degree + 1
    size = 2 * n
    total = 0.0
    grad = [0.0] * size
    fisher = [[0.0] * size for _ in range(size)]
    tiny = 1e-12
    for m, rows in groups.items():
        basis = model.basis(m)
        a, b = model.shape(m, params)
        if b <= 1e-6:
            return math.inf, None, None
        ga = gb = haa = hab = hbb = 0.0
        for s, nw, nd, nl in rows:
            u = (s - a) / b
            v = (-s - a) / b
            pw, pl = sigmoid(u), sigmoid(v)
            pd = draw_chance(s, a, b)
            if pd <= 0.0:  # a below 0: more than the whole for the win and the loss
                return math.inf, None, None
            if nw:
                total -= nw * math.log(max(pw, 1e-300))
            if nd:
                total -= nd * math.log(pd)
            if nl:
                total -= nl * math.log(max(pl, 1e-300))
            if not derivatives:
                continue
            sw, sl = pw * (1.0 - pw), pl * (1.0 - pl)
            wa, wb = -sw / b, -sw * u / b
            la, lb = -sl / b, -sl * v / b
            da, db = -wa - la, -wb - lb
            pw, pl = max(pw, 1e-300), max(pl, 1e-300)
            ga -= nw * wa / pw + nd * da / pd + nl * la / pl
            gb -= nw * wb / pw + nd * db / pd + nl * lb / pl
            count = nw + nd + nl
            haa += count * (wa * wa / pw + da * da / pd + la * la / pl)
            hab += count * (wa * wb / pw + da * db / pd + la * lb / pl)
            hbb += count * (wb * wb / pw + db * db / pd + lb * lb / pl)
        if not derivatives:
            continue
        for i in range(n):
            grad[i] += ga * basis[i]
            grad[n + i] += gb * basis[i]
            for j in range(n):
                bb = basis[i] * basis[j]
                fisher[i][j] += haa * bb
                fisher[i][n + j] += hab * bb
                fisher[n + i][j] += hab * bb
                fisher[n + i][n + j] += hbb * bb
    return total, grad, fisher


def solve(matrix, rhs):
    n = len(rhs)
    a = [row[:] + [rhs[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        if abs(a[pivot][col]) < 1e-300:
            return None
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(col + 1, n):
            f = a[r][col] / a[col][col]
            if f:
                for c in range(col, n + 1):
                    a[r][c] -= f * a[col][c]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (a[r][n] - sum(a[r][c] * x[c] for c in range(r + 1, n))) / a[r][r]
    return x


def fit(model, samples, log):
    """Maximum likelihood by Fisher scoring with Levenberg-Marquardt damping."""
    groups = group(samples, model)
    params = model.params[:]
    value, grad, fisher = objective(model, params, groups, True)
    if not math.isfinite(value):
        raise SystemExit("the starting parameters give no finite likelihood")
    damping = 1e-3
    for iteration in range(200):
        size = len(params)
        damped = [[fisher[i][j] * (1.0 + damping if i == j else 1.0) for j in range(size)] for i in range(size)]
        step = solve(damped, [-g for g in grad])
        if step is None:
            damping *= 10
            continue
        trial = [p + d for p, d in zip(params, step)]
        trial_value = objective(model, trial, groups, False)[0]
        if trial_value < value:
            gain = value - trial_value
            params = trial
            value, grad, fisher = objective(model, params, groups, True)
            damping = max(damping / 3, 1e-9)
            if gain < 1e-7 * max(1.0, abs(value)):
                break
        else:
            damping *= 4
            if damping > 1e12:
                break
    log("  degree %d: %d iterations, mean log-loss %.5f" % (model.degree, iteration + 1,
                                                              value / max(1, len(samples))))
    model.params = params
    return model


def fit_models(degree, low, high, samples, log, stretch=True):
    """The score-only model (a and b constants), then from it the one with
    the material terms; returns both. The stretch of the score is found by
    a pattern search on the likelihood of these samples, so that held-out
    games judge it as they judge a and b."""
    tried = {}

    def attempt(push, reach, warm=None):
        key = (round(push[0], 3), round(push[1], 3), round(reach, 3))
        if key not in tried:
            model = None
            if warm is not None:
                # From the best so far: a few steps instead of a whole fit.
                start = Model(degree, low, high, warm.params[:], push, reach)
                if math.isfinite(objective(start, start.params, group(samples, start), False)[0]):
                    model = fit(start, samples, lambda text: None)
            if model is None:
                flat = fit(Model(0, low, high, [150.0, 80.0], push, reach), samples, lambda text: None)
                model = flat
                if degree > 0:
                    params = [flat.params[0]] + [0.0] * degree + [flat.params[1]] + [0.0] * degree
                    model = fit(Model(degree, low, high, params, push, reach), samples, lambda text: None)
            tried[key] = (objective(model, model.params, group(samples, model), False)[0], model)
        return tried[key]

    if not stretch:
        value, model = attempt((0.0, 0.0), 1.0)
    else:
        push, reach, steps, reach_step = [160.0, -120.0], 40.0, [80.0, 80.0], 2.0
        best = attempt(push, reach)
        while steps[0] >= 5.0:
            moves = [([push[0] + steps[0], push[1]], reach), ([push[0] - steps[0], push[1]], reach),
                     ([push[0], push[1] + steps[1]], reach), ([push[0], push[1] - steps[1]], reach),
                     (push, reach * reach_step), (push, reach / reach_step)]
            trials = [(attempt(p, r, best[1]), p, r) for p, r in moves]
            better = min(trials, key=lambda t: t[0][0])
            if better[0][0] < best[0]:
                best, push, reach = better
            else:
                steps, reach_step = [steps[0] / 2, steps[1] / 2], math.sqrt(reach_step)
        value, model = best
    flat = fit(Model(0, low, high, [150.0, 80.0]), samples, lambda text: None)
    count = max(1, len(samples))
    log("  push max(0, %.1f %+.1f x), reach %.2f: mean log-loss %.5f (score only: %.5f)" %
        (model.push[0], model.push[1], model.reach, value / count,
         objective(flat, flat.params, group(samples, flat), False)[0] / count))
    return model, flat


# ---------------------------------------------------------------------------
# Judging the fit on the held-out games.

def calibration(judged, key, bins):
    """Predicted against observed shares per bin of (sample, prediction)
    pairs, with the largest gap and how far chance alone would move the
    observed shares: the standard error of a share counted by game, since
    the positions of one game share its result."""
    lines = []
    for label, low, high in bins:
        chosen = [(s, p) for s, p in judged if low <= key(s) < high]
        if not chosen:
            lines.append("%-14s %7d" % (label, 0))
            continue
        predicted = [0.0, 0.0, 0.0]
        observed = [0, 0, 0]
        per_game = {}
        for s, p in chosen:
            row = per_game.setdefault(s[0], [0, 0.0, 0.0, 0.0])
            row[0] += 1
            for i in range(3):
                predicted[i] += p[i]
                hit = 1.0 if s[5] == "WDL"[i] else 0.0
                row[1 + i] += hit - p[i]
            observed["WDL".index(s[5])] += 1
        n = len(chosen)
        gap = max(abs(observed[i] - predicted[i]) for i in range(3)) / n
        # Cluster-robust standard error of (observed - predicted) / n, the largest of the three.
        spread = max(math.sqrt(sum(r[1 + i] ** 2 for r in per_game.values())) / n for i in range(3))
        lines.append("%-14s %7d %5d   %5.1f %5.1f %5.1f   %5.1f %5.1f %5.1f   %4.1f  %4.1f" %
                     ((label, n, len(per_game)) + tuple(100.0 * p / n for p in predicted) +
                      tuple(100.0 * o / n for o in observed) + (100.0 * gap, 100.0 * spread)))
    return lines


def score_bins():
    """Half-open score ranges [low, high), the outer two open-ended."""
    edges = [-500, -300, -200, -150, -100, -60, -30, -10, 11, 31, 61, 101, 151, 201, 301, 501]
    bins = [("<= %d" % (edges[0] - 1), -10 ** 9, edges[0])]
    for low, high in zip(edges, edges[1:]):
        bins.append(("%d..%d" % (low, high - 1), low, high))
    bins.append((">= %d" % edges[-1], edges[-1], 10 ** 9))
    return bins


def cpp_block(model, games, positions, tc):
    n = model.degree + 1

    def numbers(values):
        return ", ".join("%.4f" % v for v in values)

    return "\n".join([
        "// Fitted by tools/wdl_fit.py: %d self-play games at %s, %d positions." % (games, tc, positions),
        "constexpr int LeastMaterial = %d;" % model.low,
        "constexpr int MostMaterial = %d;" % model.high,
        "constexpr double EvenChanceScore[] = {%s};" % numbers(model.params[:n]),
        "constexpr double ScoreSpread[] = {%s};" % numbers(model.params[n:]),
        "constexpr double LevelPush[] = {%s};" % numbers(model.push),
        "constexpr double LevelReach = %.2f;" % model.reach,
    ])


MATERIAL_BANDS = [("<= 20", -1, 21), ("21..35", 21, 36), ("36..50", 36, 51), ("51..65", 51, 66),
                  ("66..78", 66, 1000)]
# What a player calls the stages of a game, by the material both sides have left.
PHASES = [("endgame <= 30", -1, 31), ("middle 31..65", 31, 66), ("full 66..78", 66, 1000)]


def coarse_score_bins():
    edges = [-300, -150, -60, -10, 11, 61, 151, 301]
    bins = [("<= %d" % (edges[0] - 1), -10 ** 9, edges[0])]
    for low, high in zip(edges, edges[1:]):
        bins.append(("%d..%d" % (low, high - 1), low, high))
    bins.append((">= %d" % edges[-1], edges[-1], 10 ** 9))
    return bins


def report(samples, args, header):
    def log(text):
        print(text, flush=True)

    def quiet(text):
        pass

    for line in header:
        log(line)
    kept = [s for s in samples
            if s[1] >= args.min_ply and abs(s[2]) <= args.max_score and (args.keep_checks or not s[4])]
    games = len({s[0] for s in kept})
    log("Samples: %d of %d games (plies from %d, |score| <= %d%s)"
        % (len(kept), games, args.min_ply, args.max_score, "" if args.keep_checks else ", not in check"))

    # Every game is judged by a model fitted without it: the games fall
    # into folds by opening, so that the two games of an opening are never
    # on both sides, and each fold is predicted by the fit on the others.
    folds = args.folds
    judged, judged_flat, judged_plain, base = [], [], [], []
    started = time.monotonic()
    for k in range(folds):
        train = [s for s in kept if (s[0] // 2) % folds != k]
        held = [s for s in kept if (s[0] // 2) % folds == k]
        if not train or not held:
            raise SystemExit("too few games to fit and judge")
        model, flat = fit_models(args.degree, args.low_material, args.high_material, train, quiet, args.stretch)
        totals = [sum(1 for s in train if s[5] == o) / len(train) for o in "WDL"]
        judged.extend((s, model.chances(s[2], s[3])) for s in held)
        judged_flat.extend((s, flat.chances(s[2], s[3])) for s in held)
        if args.stretch:
            plain = fit_models(args.degree, args.low_material, args.high_material, train, quiet, False)[0]
            judged_plain.extend((s, plain.chances(s[2], s[3])) for s in held)
        base.extend((s, totals) for s in held)
    log("Judged: %d folds by opening, each predicted by the fit on the other %d (%.0f s)"
        % (folds, folds - 1, time.monotonic() - started))

    log("Fit on all the games:")
    model, flat = fit_models(args.degree, args.low_material, args.high_material, kept, log, args.stretch)
    log("")
    log("Parameters for shell/wdl_model.cpp (x = clamp(material, %d, %d) / 58):" % (model.low, model.high))
    log(cpp_block(model, games, len(kept), args.tc))
    log("")
    log("a(m) and b(m): the score of an even chance to win, and its spread:")
    log("  " + "  ".join("m=%d: %.0f/%.0f" % ((m,) + model.shape(m)) for m in range(model.low, model.high + 1, 8)))
    for m in range(model.low, model.high + 1):
        a, b = model.shape(m)
        if a < 0 or b <= 0:
            log("  WARNING: a(%d) = %.1f, b(%d) = %.1f: a must be >= 0 and b > 0" % (m, a, m, b))

    log("")
    log("Held-out games: mean log-loss and Brier score (lower is better)")
    rivals = [("this model", judged), ("score only (a, b constant)", judged_flat)]
    if judged_plain:
        rivals.append(("no stretch of the score", judged_plain))
    for name, pairs in rivals + [("base rates, no score", base)]:
        log_loss = brier = 0.0
        for s, p in pairs:
            log_loss -= math.log(max(p["WDL".index(s[5])], 1e-12))
            brier += sum((p[i] - (1.0 if s[5] == "WDL"[i] else 0.0)) ** 2 for i in range(3))
        log("  %-28s %.4f   %.4f" % (name, log_loss / len(pairs), brier / len(pairs)))

    head = "%-14s %7s %5s   %-17s   %-17s   %4s  %4s" % ("", "count", "games", "predicted W D L %",
                                                       "observed W D L %", "gap", "se")
    log("")
    log("Calibration on the held-out games (gap: the largest of the three, in points;")
    log("se: chance's standard error of the observed shares, counted by game), by score (mover's view, cp):")
    log(head)
    for line in calibration(judged, lambda s: s[2], score_bins()):
        log(line)
    log("")
    log("By material, all scores:")
    log(head)
    for line in calibration(judged, lambda s: s[3], MATERIAL_BANDS + PHASES):
        log(line)
    log("")
    log("By material, |score| <= 30 (the draw rate of a level game):")
    log(head)
    level = [(s, p) for s, p in judged if abs(s[2]) <= 30]
    for line in calibration(level, lambda s: s[3], MATERIAL_BANDS + PHASES):
        log(line)
    for label, low, high in PHASES:
        log("")
        log("By score, %s:" % label)
        log(head)
        phase = [(s, p) for s, p in judged if low <= s[3] < high]
        for line in calibration(phase, lambda s: s[2], coarse_score_bins()):
            log(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--engine", default="build/zorv")
    parser.add_argument("--games", type=int, default=600)
    parser.add_argument("--concurrency", type=int, default=4, help="games at once (two engines each)")
    parser.add_argument("--tc", default="10+0.1", help="seconds per game + seconds per move")
    parser.add_argument("--hash", type=int, default=16)
    parser.add_argument("--move-overhead", type=int, default=50,
                        help="the engine's Move Overhead (ms): a game lost on time is no sample")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--openings", default=os.path.join(here, "data", "openings.epd"),
                        help="a book (one FEN or EPD a line) or a game record file")
    parser.add_argument("--max-plies", type=int, default=400, help="a longer game is a draw")
    parser.add_argument("--adjudicate-plies", type=int, default=10,
                        help="plies in a row of both sides agreeing on a big score (0: never adjudicate)")
    parser.add_argument("--adjudicate-score", type=int, default=1000)
    parser.add_argument("--samples", help="file to write the samples to")
    parser.add_argument("--fit-only", nargs="+", metavar="FILE", help="refit from sample files, no games")
    parser.add_argument("--degree", type=int, default=3)
    parser.add_argument("--folds", type=int, default=5, help="each judged by the fit on the others")
    parser.add_argument("--no-stretch", dest="stretch", action="store_false",
                        help="one logistic curve of the score as reported")
    parser.add_argument("--low-material", type=int, default=DEFAULT_LOW)
    parser.add_argument("--high-material", type=int, default=DEFAULT_HIGH)
    parser.add_argument("--min-ply", type=int, default=8, help="the first plies of a game are not samples")
    parser.add_argument("--max-score", type=int, default=2000)
    parser.add_argument("--keep-checks", action="store_true", help="also positions with the mover in check")
    args = parser.parse_args()

    if args.fit_only:
        samples, args.tc = read_samples(args.fit_only)
        header = ["Samples from " + ", ".join(args.fit_only)]
    else:
        if not os.access(args.engine, os.X_OK):
            raise SystemExit("no engine at %s (--engine)" % args.engine)
        samples, header = self_play(args)
    report(samples, args, header)


if __name__ == "__main__":
    main()
