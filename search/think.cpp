// The search of a "go" command: instant answers, iterative deepening with
// aspiration windows or the MultiPV ranking, and the abort point every
// stop returns to.
#include <cstring>

#include "board/legality.h"
#include "board/make_move.h"
#include "eval/evaluate.h"
#include "platform/non_local_exit.h"
#include "search/limits.h"
#include "search/node_count.h"
#include "search/reports.h"
#include "search/root_snapshot.h"
#include "search/root_state.h"
#include "search/search_control.h"
#include "search/search_flags.h"
#include "search/strength_limit.h"
#include "search/searches.h"
#include "tablebases/tablebases.h"
#include "search/think.h"
#include "search/time_manager.h"
#include "search/tt.h"
#include "smp/split_point.h"

namespace search {

using namespace board;

namespace {

void clearRecordsAboveRoot() {
    std::memset(positionStack + 1, 0, sizeof positionStack - sizeof positionStack[0]);
}

void betweenIterations() {
    if (betweenIterationsPoll) betweenIterationsPoll();
}

inline int scoreOf(std::uint32_t word) { return std::int16_t(word >> 16); }
inline std::uint32_t withScore(std::uint32_t word, int score) {
    return (word & 0xFFFF) | std::uint32_t(std::uint16_t(score)) << 16;
}

// Moves the entry at position i up while the one above it scores less.
void riseInRanking(int i) {
    while (i > 0 && scoreOf(multiPvList[i - 1]) < scoreOf(multiPvList[i])) {
        const std::uint32_t w = multiPvList[i];
        multiPvList[i] = multiPvList[i - 1];
        multiPvList[--i] = w;
    }
}

void takeTopLine() {
    rootState.rootBestMove = Move(multiPvList[0]);
    rootState.rootBestScore = scoreOf(multiPvList[0]);
    positionStack[0].evalScore = std::int16_t(scoreOf(multiPvList[0]));
}

// The k best root moves with exact scores, the others only shown to stay
// below the k-th.
template <Color Us>
int multiPvIteration(int d) {
    constexpr Color Them = ~Us;
    const int k = control.multiPv;
    report::depth(d / 2, true);
    int worst = MateValue;
    int i = 0;
    for (; i < k && multiPvList[i]; i++) {
        const Move move = Move(multiPvList[i]);
        multiPvList[i] = withScore(multiPvList[i], 0);
        report::queueCurrmove(move, i + 1);
        makeMove<Us>(move);
        const int v = -openPvSearch<Them>(d - 2);
        unmakeMove<Us>(move);
        multiPvList[i] = withScore(multiPvList[i], v);
        riseInRanking(i);
        takeTopLine();
        report::multiPv(d / 2, i);
        if (v < worst) worst = v;
    }
    for (int j = i; multiPvList[j]; j++) {
        const Move move = Move(multiPvList[j]);
        multiPvList[j] = withScore(multiPvList[j], 0);
        report::queueCurrmove(move, j + 1);
        makeMove<Us>(move);
        int v = -scoutSearch<Them>(-worst, d - 2, ChildFlags);
        if (v > worst) {
            v = -pvSearch<Them>(-MateValue, -worst, d - 2, 0);
            unmakeMove<Us>(move);
            multiPvList[j] = withScore(multiPvList[j], v);
            if (v > worst) {
                const std::uint32_t entered = multiPvList[j];
                std::memmove(multiPvList + k, multiPvList + k - 1, sizeof(std::uint32_t) * std::size_t(j - (k - 1)));
                multiPvList[k - 1] = entered;
                riseInRanking(k - 1);
                worst = scoreOf(multiPvList[k - 1]);
                takeTopLine();
                report::multiPv(d / 2, j);
            }
        } else {
            unmakeMove<Us>(move);
            multiPvList[j] = withScore(multiPvList[j], v);
        }
    }
    return scoreOf(multiPvList[0]);
}

// Windows of +-16 around the last score, widened on the failing side by
// 16, 32, ... 256, then the full window; a fail high also deepens the
// re-search by one ply. Returns the score; depth becomes the depth done.
int aspiration(int& depth) {
    RootState& rs = rootState;
    int alpha = rs.prevScore - 16, beta = rs.prevScore + 16, delta = 16;
    for (;;) {
        const int v = rootSearch(alpha, beta, depth);
        if (v <= alpha) {
            alpha -= delta;
            delta *= 2;
            rs.failLowFlag = true;
        } else if (v < beta) {
            return v;
        } else {
            beta += delta;
            delta *= 2;
            rs.failLowFlag = false;
            rs.noResearchFlag = true;
            rs.newBestFlag = false;
            rs.singularLevel = 1;
            rs.lastDepth = depth;
            rs.lastTime = elapsedMs();
            if (depth + 2 < goLimits.maxDepth) depth += 2;
            betweenIterations();
            clearRecordsAboveRoot();
        }
        if (delta > 511) return rootSearch(-MateValue, MateValue, depth);
    }
}

// The root's PV-hash entry, if one holds the first root move.
bool storedRootLine(PvTtEntry& found) {
    const Key key = positionStack[0].key;
    const PvTtEntry* bucket = pvBucket(key);
    for (int i = 0; i < 4; i++) {
        const PvTtEntry e = bucket[i];
        if (e.lock != lockOf(key)) continue;
        const bool pseudoLegal = positionStack[0].turn == White ? isPseudoLegal<White>(e.move)
                                                                : isPseudoLegal<Black>(e.move);
        if (pseudoLegal && e.move == rootList.entries[0].move) {
            found = e;
            return true;
        }
    }
    return false;
}

// A stored line whose first move repeats a position of the game (or ends
// it by the fifty-move rule) is a draw its stored score cannot see.
template <Color Us>
bool drawsByRule(Move move) {
    makeMove<Us>(move);
    const bool drawn = isDrawByRule();
    unmakeMove<Us>(move);
    return drawn;
}

template <Color Us>
void iterate(int startDepth) {
    RootState& rs = rootState;
    for (int depth = startDepth; depth < goLimits.maxDepth;) {
        clearRecordsAboveRoot();
        rs.failLowFlag = false;
        rs.noResearchFlag = true;
        rs.newBestFlag = false;
        rs.singularLevel = 0;
        int score, next;
        if (control.multiPv > 1) {
            score = multiPvIteration<Us>(depth);
            next = depth + 2;
        } else if (depth <= 13) {
            score = rootSearch(-MateValue, MateValue, depth);
            next = depth + 2;
        } else {
            score = aspiration(depth);
            next = depth + 2;
        }
        noteCompletedIteration(depth / 2);
        rs.lastDepth = depth;
        report::showsDone(depth / 2);
        rs.scoreDropFlag = score < rs.prevScore - 50;
        rs.lastTime = elapsedMs();
        rs.prevScore = score;
        betweenIterations();
        if (next >= goLimits.maxDepth) break;
        // "go mate N": a mate in N moves or fewer is proven, the question answered.
        if (goLimits.mate > 0 && score >= MateValue - (2 * goLimits.mate - 1)) break;
        depth = next;
    }
}

template <Color Us>
bool thinkFor() {
    RootState& rs = rootState;
    ttDate++;
    tb::hitsAtSearchStart = tb::allHits();
    current = positionStack;
    eval::evaluate();
    saveRootSnapshot();

    // Every stop and abort returns here, also from the short searches of
    // the instant answers below.
    if (ZORV_MARK_JUMP_POINT(rootAbort) != 0) {
        restoreRootSnapshot();
        if (smp::splittingEnabled()) smp::stopSplitsFrom(1);
        return true;
    }

    buildRootList();
    // Where the tables ranked the root they looked at the position after
    // every root move: nodes visited as the searches' are, and counted at
    // once, as their table hits are, so that no line shows more hits than
    // nodes (a root with one move kept is answered after a few).
    if (tb::rootRanking.active) {
        const auto probed = std::uint64_t(tb::rootRanking.count);
        board::nodeCount += probed;
        publishedCount += probed;
        nodeTotal->fetch_add(probed, std::memory_order_relaxed);
    }
    if (control.multiPv > 1) {
        int i = 0;
        for (; i < rootList.count; i++) multiPvList[i] = rootList.entries[i].move;
        multiPvList[i] = 0;
    }
    rs.rootBestMove = Move(rootList.entries[0].move);
    rs.completedDepth = 0;
    rs.replyFixed = false;
    // Mate or stalemate on the board: the answer is the null move.
    if (!rs.rootBestMove) return false;

    if (!control.infiniteMode && rootList.count == 1) {
        // The line says the depth searched, as the final line does, and
        // every node of a search too short to have published its count.
        const int v = rootSearch(-MateValue, MateValue, 4);
        rs.lastDepth = 128;
        nodeTotal->fetch_add(board::nodeCount - publishedCount, std::memory_order_relaxed);
        publishedCount = board::nodeCount;
        report::line(2, -MateValue, MateValue, v);
        return false;
    }

    rs.scoreDropFlag = false;
    rs.prevScore = -MateValue;
    int startDepth = 2;
    PvTtEntry stored;
    // A root the tables rank is searched among their moves only.
    if (!tb::rootRanking.active && storedRootLine(stored) && stored.depth != 0 && control.multiPv == 1 &&
        (stored.value == 0 || !drawsByRule<Us>(Move(stored.move)))) {
        rs.rootBestScore = rs.prevScore = stored.value;
        report::showsDone(stored.depth >> 1);
        if (options.usePvHash) {
            report::line(stored.depth >> 1, -MateValue, MateValue, stored.value);
            startDepth = (stored.depth + 2) & ~1;
        }
        if (instantAnswer(stored)) {
            rs.lastDepth = 128;
            rs.lastTime = 0;
            return false;
        }
    }

    iterate<Us>(startDepth);
    return false;
}

}  // namespace

bool think() { return positionStack[0].turn == White ? thinkFor<White>() : thinkFor<Black>(); }

}  // namespace search
