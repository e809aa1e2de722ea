// What the root search prints while and after it searches. The search says
// when a line is due; the sink the shell installs writes the text (the UCI
// "info" and "bestmove" lines) and decides whether reports are switched on.
// The search itself never writes to the output.
#pragma once

#include "board/types.h"
#include "search/root_state.h"
#include "search/search_control.h"

namespace search {

struct ReportSink {
    // "info depth <plies>", when reports are on or evenWhenOff is set.
    void (*depth)(int plies, bool evenWhenOff);
    // Replaces the pending "info currmove" line, printed later by the poll.
    void (*queueCurrmove)(board::Move move, int number);
    // "info depth ... seldepth ... score ... [upperbound|lowerbound] nodes ... pv ...".
    void (*line)(int depthPlies, int alpha, int beta, int score);
    // One "info multipv" line per top entry; entries after current get depth - 1.
    void (*multiPv)(int depthPlies, int current);
    // The answer to a search: "info nodes ... score ..." and "bestmove ...
    // [ponder ...]" for the root's best move, or "bestmove 0000" when the
    // root has no legal move.
    void (*answer)();
};

// The move the hash tables continue a line with from the current position,
// or 0 where the line ends: at a draw by rule (the game is over there), or
// where no stored move is legal here (a stale, torn or other position's
// entry). Every reported line and the answer's ponder move follow it.
board::Move nextLineMove();

// Prints nothing: a process without output, and "bench".
extern const ReportSink silentReports;

// The parent's sink, installed by the shell at start-up.
inline const ReportSink* reportSink = &silentReports;

namespace report {

inline const ReportSink& sink() { return control.mode == SearchMode::Bench ? silentReports : *reportSink; }

inline void depth(int plies, bool evenWhenOff) { sink().depth(plies, evenWhenOff); }
inline void queueCurrmove(board::Move move, int number) { sink().queueCurrmove(move, number); }
// A line with an exact score shows its depth as done for the move it
// starts with, the one the search would play now: the answer says no less.
inline void showsDone(int depthPlies) {
    if (depthPlies > rootState.completedDepth) rootState.completedDepth = depthPlies;
}
inline void line(int depthPlies, int alpha, int beta, int score) {
    if (alpha < score && score < beta) showsDone(depthPlies);
    sink().line(depthPlies, alpha, beta, score);
}
// The top line is always one of the current depth.
inline void multiPv(int depthPlies, int current) {
    showsDone(depthPlies);
    sink().multiPv(depthPlies, current);
}
inline void answer() { sink().answer(); }

}  // namespace report

}  // namespace search
