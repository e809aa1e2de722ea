// What the root search prints while and after it searches. The search says
// when a line is due; the shell writes the text (the UCI "info" and
// "bestmove" lines), and decides whether reports are switched on.
#pragma once

#include "board/types.h"

namespace search::report {

// "info depth <plies>", when reports are on or evenWhenOff is set.
void depth(int plies, bool evenWhenOff);

// Replaces the pending "info currmove" line, printed later by the poll.
void queueCurrmove(board::Move move, int number);

// "info depth ... seldepth ... score ... [upperbound|lowerbound] nodes ... nps ... pv ...".
void line(int depthPlies, int alpha, int beta, int score);

// One "info multipv" line per top entry; entries after current get depth - 1.
void multiPv(int depthPlies, int current);

// At the end of a search: "info nodes ... score cp ..." and the
// "bestmove ... [ponder ...]" line (the latter only with a best move).
void finalLines();

// A search of a position without a legal move: "bestmove 0000".
void noMove();

}  // namespace search::report
