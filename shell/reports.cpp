// The search's progress and result lines, the report sink the shell
// installs. These run inside the search, so they format into fixed buffers
// on the stack and allocate nothing.
#include "shell/reports.h"

#include <cstdint>
#include <cstdio>

#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/node_count.h"
#include "search/root_state.h"
#include "search/search_control.h"
#include "tablebases/tablebases.h"
#include "search/tt.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/wdl_model.h"

namespace shell {

namespace {

using board::Move;
using namespace search;

constexpr int LineCapacity = 64;

// "cp" or "mate" and the number that goes with it: mates in full moves,
// negative when the engine is the one being mated.
struct ScoreText {
    const char* kind;
    int value;
};

ScoreText scoreText(int score) {
    if (score > 30000) return {"mate", (32761 - score) / 2};
    if (score < -30000) return {"mate", (-score - 32761) / 2};
    return {"cp", score};
}

long long nodesSoFar() { return static_cast<long long>(nodeTotal->load()); }

// " tbhits <n>" while tables are loaded, else nothing: with no tables the
// lines stay as they always were.
struct HitsText {
    char text[32];
};
HitsText tbHits() {
    HitsText h{};
    if (tb::reportsHits())
        std::snprintf(h.text, sizeof h.text, " tbhits %llu",
                      static_cast<unsigned long long>(tb::allHits() - tb::hitsAtSearchStart));
    return h;
}

// " wdl <win> <draw> <loss>" per mille with "UCI_ShowWDL" on, else nothing:
// the chances of the score as printed, with the root's material. Every
// report is made with the root on the board.
struct WdlText {
    char text[24];
};
WdlText wdlText(int reportedScore) {
    WdlText t{};
    if (shell::engine.showWdl) {
        const WdlChances c = wdlFor(reportedScore, materialOnBoard());
        std::snprintf(t.text, sizeof t.text, " wdl %d %d %d", c.win, c.draw, c.loss);
    }
    return t;
}

long long msSinceGo() { return static_cast<long long>(std::uint32_t(platform::tickMs() - timing.start)); }

long long nodesPerSecond(long long nodes, long long elapsed) { return elapsed ? nodes * 1000 / elapsed : 0; }

// The root search clears the records above the root before each root move,
// so the evaluated records form an unbroken run from the root up to the
// deepest node searched under it.
int selectiveDepth() {
    int depth = 0;
    while (depth < board::MaxSearchPly && board::positionStack[depth + 1].attacks[board::White]) depth++;
    return depth;
}

// Follows the hash tables' best moves from the current position, writing
// them from pv[count] on and a 0 after the last; pv holds capacity + 1
// words. A line goes on only with a move that is legal here, so that no
// interface ever sees an impossible line, and not past a draw by rule.
// Every move it makes it takes back. Returns the count reached.
int walkPv(Move* pv, int count, int capacity) {
    const int start = count;
    while (count < capacity) {
        const Move move = nextLineMove();
        if (!move) break;
        pv[count++] = move;
        board::makeMoveForTurn(move);
    }
    pv[count] = 0;
    for (int i = count - 1; i >= start; i--) board::unmakeMoveForTurn(pv[i]);
    return count;
}

// The line that starts with first, played from the current position: at
// most capacity moves into pv, 0 after them. The nodes made on the way are
// no search work and are not counted.
void lineFrom(Move first, Move* pv, int capacity) {
    const std::uint64_t nodesBefore = board::nodeCount;
    pv[0] = first;
    board::makeMoveForTurn(first);
    walkPv(pv, 1, capacity);
    board::unmakeMoveForTurn(first);
    board::nodeCount = nodesBefore;
}

// The moves as coordinate text separated by single blanks.
void pvText(const Move* pv, char* out, std::size_t size) {
    std::size_t used = 0;
    out[0] = 0;
    for (int i = 0; pv[i] && used < size; i++) {
        board::MoveText text;
        board::moveToText(pv[i], text);
        const int n = std::snprintf(out + used, size - used, i ? " %s" : "%s", text);
        if (n < 0) break;
        used += std::size_t(n);
    }
}

// Room for a full line of the longest move texts.
constexpr std::size_t PvTextSize = LineCapacity * 6 + 1;

void depthLine(int plies, bool evenWhenOff) {
    if (shell::engine.reportsOn || evenWhenOff) shell::say("info depth %d", plies);
}

void queueCurrmove(Move move, int number) {
    if (!shell::engine.reportsOn) return;
    board::MoveText text;
    board::moveToText(move, text);
    std::snprintf(shell::engine.pendingInfo, sizeof shell::engine.pendingInfo,
                  "info currmove %s currmovenumber %d", text, number);
}

void scoreLine(int depthPlies, int alpha, int beta, int score) {
    if (!shell::engine.reportsOn) return;
    Move first = rootState.rootBestMove;
    if (!first) first = Move(rootList.entries[0].move);
    if (!first) return;

    // Before the walk, which evaluates records of its own above the root.
    const int seldepth = selectiveDepth();

    Move pv[LineCapacity + 1];
    lineFrom(first, pv, LineCapacity);

    char moves[PvTextSize];
    pvText(pv, moves, sizeof moves);
    const int reported = tb::reportedScore(first, score);
    const ScoreText s = scoreText(reported);
    const char* bound = score <= alpha ? " upperbound" : score >= beta ? " lowerbound" : "";
    const long long nodes = nodesSoFar();
    const long long elapsed = msSinceGo();
    // "pv" stays last: what follows it is read as moves.
    shell::say("info depth %d seldepth %d score %s %d%s%s nodes %lld nps %lld%s hashfull %d time %lld pv %s",
               depthPlies, seldepth, s.kind, s.value, bound, wdlText(reported).text, nodes,
               nodesPerSecond(nodes, elapsed), tbHits().text, hashfull(), elapsed, moves);
}

void multiPvLines(int depthPlies, int current) {
    if (!shell::engine.reportsOn) return;
    // Only the entries searched at this depth: the others' scores are
    // older, or none yet.
    for (int i = 0; i < control.multiPv && i < RootListSize && multiPvList[i] && i <= current; i++) {
        const std::uint32_t entry = multiPvList[i];
        Move pv[LineCapacity + 1];
        lineFrom(Move(entry & 0xFFFF), pv, LineCapacity);

        char moves[PvTextSize];
        pvText(pv, moves, sizeof moves);
        const int reported = tb::reportedScore(Move(entry & 0xFFFF), std::int16_t(entry >> 16));
        const ScoreText s = scoreText(reported);
        const long long nodes = nodesSoFar();
        const long long elapsed = msSinceGo();
        shell::say("info multipv %d depth %d score %s %d%s nodes %lld nps %lld%s time %lld pv %s", i + 1, depthPlies,
                   s.kind, s.value, wdlText(reported).text, nodes, nodesPerSecond(nodes, elapsed), tbHits().text,
                   elapsed, moves);
    }
}

void answer() {
    if (!shell::engine.reportsOn) return;
    const Move best = rootState.rootBestMove;
    // A root without a legal move: the interface still waits for an answer.
    if (!best) {
        shell::say("bestmove 0000");
        return;
    }
    // The search's result for interfaces and tournament managers: a mate is
    // a mate here as in every other line.
    if (const int faults = tb::takeNewFaults())
        shell::say("info string a Syzygy table is damaged: %d more material%s searched without tables", faults,
                   faults == 1 ? " is" : "s are");
    const int reported = tb::reportedScore(best, rootState.rootBestScore);
    const ScoreText s = scoreText(reported);
    shell::say("info depth %d nodes %lld%s score %s %d%s time %lld", rootState.completedDepth, nodesSoFar(),
               tbHits().text, s.kind, s.value, wdlText(reported).text, msSinceGo());

    board::current = board::positionStack;
    eval::evaluate();
    // The expected reply is the second move of the line the move comes from.
    Move pv[3];
    if (rootState.replyFixed) {
        pv[0] = best;
        pv[1] = rootState.reply;
    } else {
        lineFrom(best, pv, 2);
    }

    board::MoveText bestText;
    board::moveToText(best, bestText);
    if (pv[1]) {
        board::MoveText replyText;
        board::moveToText(pv[1], replyText);
        shell::say("bestmove %s ponder %s", bestText, replyText);
    } else {
        shell::say("bestmove %s", bestText);
    }
}

}  // namespace

const search::ReportSink uciReports = {depthLine, queueCurrmove, scoreLine, multiPvLines, answer};

}  // namespace shell
