// The root list and one iteration over it: the first move with the open
// window, the others with null windows and a re-search when they beat the
// best, late quiet moves reduced, the singular test of the previous best,
// and order keys that put the latest new best first next time.
#include <cstring>

#include "board/legal_moves.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "eval/evaluate.h"
#include "search/limits.h"
#include "search/move_picker.h"
#include "search/reports.h"
#include "search/root_state.h"
#include "search/search_control.h"
#include "search/search_flags.h"
#include "search/searches.h"
#include "tablebases/tablebases.h"
#include "search/think.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

bool isSearchMove(Move move) {
    if (goLimits.searchMoveCount == 0) return true;
    for (int i = 0; i < goLimits.searchMoveCount; i++)
        if (goLimits.searchMoves[i] == move) return true;
    return false;
}

template <Color Us>
void buildRootListFor() {
    PositionState& root = positionStack[0];
    current = positionStack;
    eval::evaluate();
    const Move candidate = ttBestMove(root.key).move;

    Move legal[MaxLegalMoves];
    const int legalCount = legalMoves<Us>(legal);
    bool listed[MaxLegalMoves] = {};
    Move moves[MaxLegalMoves];
    int count = 0;
    root.pickerStage = inCheck<Us>() ? GenerateEvasions : GenerateCaptures;
    root.pruneFlags = 0;
    while (const Move m = pickMove<Us>()) {
        if (!isLegalPseudo<Us>(m) || !isSearchMove(m)) continue;
        // Only what the full legal list holds, and each move once.
        for (int i = 0; i < legalCount; i++)
            if (legal[i] == m && !listed[i]) {
                listed[i] = true;
                moves[count++] = m;
                break;
            }
    }
    // The promotions the generators leave out (rook, bishop, a knight that
    // does not check) are legal answers too.
    for (int i = 0; i < legalCount; i++)
        if (!listed[i] && isSearchMove(legal[i])) moves[count++] = legal[i];
    // Where the tables cover the root, only the moves that keep its best
    // outcome (and come nearest a reset of the fifty-move count) are searched.
    tb::rankRootMoves(moves, count);

    for (int i = 1; i < count; i++)
        if (moves[i] == candidate) {
            std::memmove(moves + 1, moves, sizeof(Move) * std::size_t(i));
            moves[0] = candidate;
            break;
        }

    std::memset(&rootList, 0, sizeof rootList);
    for (int i = 0; i < count; i++) {
        root.moves[i] = moves[i];
        rootList.entries[i].move = moves[i];
    }
    root.moves[count] = 0;
    rootList.count = count;
}

// Descending by order key; among equal keys the earlier entry stays first
// and the entries passed over keep their order.
void reorderRootList() {
    RootEntry* e = rootList.entries;
    for (int i = 0; i < rootList.count; i++) {
        int best = i;
        for (int j = i + 1; j < rootList.count; j++)
            if (e[j].orderKey > e[best].orderKey) best = j;
        const RootEntry chosen = e[best];
        std::memmove(e + i + 1, e + i, sizeof(RootEntry) * std::size_t(best - i));
        e[i] = chosen;
    }
    for (int i = 0; i < rootList.count; i++) e[i].orderKey = 0;
    if (rootList.count) e[0].orderKey = 2;
}

void clearRecordsAboveRoot() {
    std::memset(positionStack + 1, 0, sizeof positionStack - sizeof positionStack[0]);
}

template <Color Us>
int excluding(bool check, int bound, int depth, Move move) {
    return check ? exclusionEvasionSearch<Us>(bound, depth, move) : exclusionSearch<Us>(bound, depth, move);
}

template <Color Us>
int rootSearchFor(int alpha, int beta, int depth) {
    constexpr Color Them = ~Us;
    if (rootList.count == 0) return 0;
    const int d = depth > 2 ? depth : 2;
    report::depth(d >> 1, false);
    reorderRootList();

    // The draw rules are not applied here: a root that repeats an earlier
    // position of the game must still be searched for a move to play.
    PositionState& root = positionStack[0];
    current = positionStack;
    root.bestMove = 0;
    eval::evaluate();

    RootState& rs = rootState;
    const Move prevBest = Move(rootList.entries[0].move);
    const int singularDepth0 = d - ((d >> 1) < 12 ? d >> 1 : 12);
    const bool singularAllowed = d - 2 >= singularDepth0;
    const int margin1Bound = rs.prevScore - (d <= 33 ? d >> 1 : 16);
    const bool inCheckNow = inCheck<Us>();
    const bool eagerLines = d >= 14 || options.inputIsConsole;
    // A root searched over some of its moves only ("searchmoves") leaves no
    // entry: a later search would take its line for the position's best.
    // Nor does one narrowed by the tables: their ranking depends on the
    // fifty-move count, which the key does not hold.
    const bool storesRoot = goLimits.searchMoveCount == 0 && !tb::rootRanking.active;

    RootEntry entries[RootListSize];
    std::memcpy(entries, rootList.entries, sizeof entries);
    int best = alpha, lateCount = 0, moveNumber = 0;
    int singularValue = 0, singularDepth = 0;
    for (int index = 0; index < rootList.count; index++) {
        const Move move = Move(entries[index].move);
        RootEntry& entry = rootList.entries[index];
        if (!isLegalPseudo<Us>(move)) continue;
        moveNumber++;
        clearRecordsAboveRoot();
        report::queueCurrmove(move, moveNumber);
        if (move != prevBest) lateCount++;

        const bool check = givesCheck<Us>(move);
        int ext = check ? 2 : 0;
        if (move == prevBest && d >= 12 && singularAllowed && rs.prevScore > best) {
            if (excluding<Us>(inCheckNow, margin1Bound, singularDepth0, prevBest) < margin1Bound) {
                rs.singularLevel = 1;
                const int bound2 = rs.prevScore - (d < 32 ? d : 32);
                if (excluding<Us>(inCheckNow, bound2, singularDepth0, prevBest) < bound2) {
                    rs.singularLevel = 2;
                    ext = 3;
                    singularValue = bound2 - 1;
                } else {
                    ext = 2;
                    singularValue = margin1Bound - 1;
                }
                singularDepth = singularDepth0;
            }
        }

        const int newDepth = d - 2 + ext;
        const bool reduced = isQuiet(move) && !check && lateCount > 3 && ext == 0 && d >= 6;
        int searchDepth = newDepth;
        if (reduced) {
            searchDepth = newDepth - floorLog2(lateCount);
            if (searchDepth < 3) searchDepth = 3;
        }
        const int extBits = ext << ExtensionShift;

        makeMove<Us>(move);
        int v;
        if (move == prevBest || (!reduced && newDepth <= 1))
            v = -pvSearch<Them>(-beta, -best, searchDepth, extBits);
        else
            v = -scoutSearch<Them>(-best, searchDepth, extBits | ChildFlags);

        bool newBest = false;
        if (v > best && (reduced || newDepth > 1)) {
            if (move == prevBest) {
                newBest = true;
            } else {
                entry.orderKey = 1;
                rs.noResearchFlag = false;
                // While it is re-searched this move is the one a stop plays.
                const Move confirmed = rs.rootBestMove;
                rs.rootBestMove = move;
                v = -pvSearch<Them>(-beta, -best, newDepth, extBits);
                if (v > best) {
                    rs.newBestFlag = true;
                    entry.orderKey = 4 + (moveNumber - 1);
                    newBest = true;
                } else {
                    rs.rootBestMove = confirmed;
                }
            }
            unmakeMove<Us>(move);
        } else {
            unmakeMove<Us>(move);
            if (v > best) {
                if (move != prevBest) {
                    rs.newBestFlag = true;
                    entry.orderKey = 4 + (moveNumber - 1);
                }
                newBest = true;
            } else if (move == prevBest) {
                rs.failLowFlag = true;
                rs.singularLevel = 0;
                if (eagerLines) report::line(d >> 1, alpha, beta, v);
            }
        }
        if (!newBest) continue;

        rs.failLowFlag = false;
        rs.rootBestMove = move;
        rs.rootBestScore = v;
        if (storesRoot) ttStoreLower(move, v, d);
        if (eagerLines) report::line(d >> 1, alpha, beta, v);
        root.bestMove = move;
        if (v >= beta) {
            if (storesRoot) ttStoreLower(move, v, d);
            return v;
        }
        best = v;
        lateCount = 0;
    }

    if (storesRoot) ttStoreUpper(best, d);
    if (best <= alpha) return best;
    const Move bestMove = Move(root.bestMove);
    if (!storesRoot) return best;
    ttStoreLower(bestMove, best, d);
    if (bestMove != prevBest) singularValue = singularDepth = 0;
    pvHashStore(bestMove, best, d, singularValue, singularDepth);
    return best;
}

}  // namespace

void buildRootList() {
    if (positionStack[0].turn == White)
        buildRootListFor<White>();
    else
        buildRootListFor<Black>();
}

int rootSearch(int alpha, int beta, int depth) {
    return positionStack[0].turn == White ? rootSearchFor<White>(alpha, beta, depth)
                                          : rootSearchFor<Black>(alpha, beta, depth);
}

}  // namespace search
