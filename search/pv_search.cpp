// The open-window search of the principal variation. It collects all of a
// node's moves first, searches the hash move with the full window and the
// rest with null windows (re-searching those that beat the best score),
// and alone with the root writes the PV hash.
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_generators.h"
#include "eval/evaluate.h"
#include "search/node_count.h"
#include "search/move_picker.h"
#include "search/search_control.h"
#include "search/search_flags.h"
#include "search/searches.h"
#include "search/tablebase_cut.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

// The stage is kept per move because the record's pickerStage has run to its end before any listed
// move is searched; only QuietMoves entries may be reduced.
struct ListedMove {
    Move move;
    std::uint8_t stage;  // the picker stage it was handed out in
};

// The singular test at a PV node runs the exclusion search of its kind.
template <Color Us>
int excludingHashMove(bool check, int bound, int depth, Move hashMove) {
    return check ? exclusionEvasionSearch<Us>(bound, depth, hashMove) : exclusionSearch<Us>(bound, depth, hashMove);
}

}  // namespace

// The move loop returns a cutting value as it is, even above beta, and otherwise best, which
// starts at alpha and never drops below it.
template <Color Us>
int pvSearch(int alpha, int beta, int depth, int flags) {
    constexpr Color Them = ~Us;
    countNode();
    PositionState& pos = *current;
    const int plyNow = ply();
    if (depth <= 1) {
        if (plyNow >= MaxSearchPly) {
            eval::evaluate();
            return pos.evalScore;
        }
        if (isDrawByRule()) return 0;
        return qsearch<Us>(alpha, beta, 1, ChildFlags);
    }
    // Being mated at this ply is the worst possible result, so at ply 5 a beta of -32755 or less
    // comes straight back, as does an alpha of 32755 or more.
    if (beta <= -MateValue + plyNow) return beta;
    if (alpha >= MateValue - plyNow) return alpha;
    if (plyNow >= MaxSearchPly) {
        eval::evaluate();
        return pos.evalScore;
    }
    if (isDrawByRule()) return 0;

    pos.bestMove = 0;
    Move hashMove = 0;
    int hashValue = -MateValue, hashDepth = -1;
    PvTtEntry pvEntry;
    if (PvTtEntry* slot = pvHashProbe(pos.key, pvEntry)) {
        slot->date = ttDate;
        ttStoreLower(pvEntry.move, pvEntry.value, pvEntry.depth);
        ttStoreUpper(pvEntry.value, pvEntry.depth);
        if (pvEntry.depth >= depth && options.usePvHash) {
            if (pvEntry.move) pos.bestMove = pvEntry.move;
            return pvEntry.value;
        }
        if (pvEntry.move) {
            pos.bestMove = hashMove = pvEntry.move;
            hashValue = pvEntry.value;
            hashDepth = pvEntry.depth;
        }
    }
    TtEntry entry;
    // hashDepth is -1 without a PV move, so a table move of depth 0 is still taken for ordering;
    // hashValue then stays at -32760.
    if (ttProbe(pos.key, entry) && entry.move && hashDepth < entry.lowDepth) {
        pos.bestMove = hashMove = entry.move;
        hashDepth = entry.lowDepth;
        if (entry.lowDepth) hashValue = entry.lowValue;
    }
    if (probesTables(depth)) {
        int v;
        if (tablebaseCut(alpha, beta, depth, v)) return v;
    }
    eval::evaluate();

    // Internal iterative deepening: a shallower search of this node finds
    // the move to try first when the tables have none good or deep enough.
    int iidDepth = hashDepth;
    if (depth >= 6) {
        // At depth 10 a missing move gives a search at 8, and a move valued under alpha or found
        // at less than depth 2 gives one at 6; otherwise -1 means none.
        iidDepth = !hashMove || hashValue < alpha || hashDepth < depth - 8 ? depth - (hashMove ? 4 : 2) : -1;
        if (iidDepth >= 0) {
            // The inner search works on this same record and leaves its choice in bestMove, so the
            // picker fields are set up only after it.
            hashValue = pvSearch<Us>(alpha, beta, iidDepth, 0);
            if (Move(pos.bestMove)) hashMove = Move(pos.bestMove);
        } else {
            iidDepth = hashDepth;
        }
    }

    const bool inCheckNow = inCheck<Us>();
    int singleReply = 0;
    int best = alpha;
    if (inCheckNow) {
        pos.captureTargets = ~Bitboard(0);
        const std::uint32_t* end = genEvasions<Us>(pos.moves);
        if (end == pos.moves) return -MateValue + plyNow;
        if (end - pos.moves == 1) singleReply = 2;
        // No reply can be worse than mate here: at ply 3 an alpha of -32760 rises to -32757.
        if (best < -MateValue + plyNow) best = -MateValue + plyNow;
        pos.pickerStage = GenerateEvasions;
    } else {
        pos.pruneFlags = 0;
        pos.pickerStage = GenerateCaptures;
    }

    // Every move first, so that the singular tests may reuse the record.
    ListedMove list[MaxMoves];
    int count = 0;
    while (const Move m = pickMove<Us>()) list[count++] = {m, pos.pickerStage};
    for (int i = 1; i < count; i++)
        if (list[i].move == hashMove) {
            const ListedMove first = list[i];
            for (int j = i; j > 0; j--) list[j] = list[j - 1];
            list[0] = first;
            break;
        }

    const int budget = extensionOf(flags);
    // An extension already given on the way here shrinks what this node may add: budget 0 allows
    // 3, 1 allows 2 and more allows 1.
    const int maxExtension = budget == 0 ? 3 : budget == 1 ? 2 : 1;
    const int firstSingularExtension = budget == 0 ? 2 : 1;
    const int singularDepth0 = depth - ((depth >> 1) < 12 ? depth >> 1 : 12);
    const bool singularAllowed = iidDepth >= singularDepth0;
    const int margin1Bound = hashValue - (depth <= 33 ? depth >> 1 : 16);
    // A move costs two units of depth, so an extension of 2 keeps the child at this node's depth.
    const int newDepth0 = depth - 2;
    const Move reversal = ownPreviousMoveReversed();

    int legalCount = 0, lateCount = 0;
    int singularValue = 0, singularDepth = 0;
    for (int i = 0; i < count; i++) {
        const Move m = list[i].move;
        if (!isLegalPseudo<Us>(m)) continue;
        legalCount++;
        if (m != hashMove) lateCount++;
        // Skipped only after it was counted as legal, so a node with no other move is not taken
        // for stalemate.
        if (best >= 0 && pos.reversiblePlies >= 2 && m == reversal && isPlainQuiet(m)) continue;

        const bool check = givesCheck<Us>(m);
        int ext = check ? 2 : singleReply;
        // Tests whether all other moves stay below the hash value by a margin. At depth 20 with
        // hash value 50 the bounds are 40 and 30; staying under the first extends by
        // firstSingularExtension, under the second by maxExtension.
        if (m == hashMove && depth >= 12 && ext < maxExtension && singularAllowed && hashValue > best) {
            bool secondTest = true;
            if (ext < firstSingularExtension) {
                if (excludingHashMove<Us>(inCheckNow, margin1Bound, singularDepth0, hashMove) >= margin1Bound) {
                    secondTest = false;
                } else {
                    ext = firstSingularExtension;
                    singularValue = margin1Bound - 1;
                    singularDepth = singularDepth0;
                }
            } else if (margin1Bound < -32759) {
                // This close to the bottom the lower second bound has no room: at depth 20 a hash
                // value of -32750 already gives -32760.
                secondTest = false;
            }
            if (secondTest) {
                const int bound2 = hashValue - (depth < 32 ? depth : 32);
                if (excludingHashMove<Us>(inCheckNow, bound2, singularDepth0, hashMove) < bound2) {
                    if (ext < maxExtension) ext = maxExtension;
                    singularValue = bound2 - 1;
                    singularDepth = singularDepth0;
                }
            }
        }

        const int newDepth = newDepth0 + ext;
        const bool reduced = list[i].stage == QuietMoves && !check && lateCount > 3 && ext == 0 && depth >= 6;
        int searchDepth = newDepth;
        if (reduced) {
            // Four to seven late moves take off 2, eight to fifteen take off 3: at depth 10 the
            // ninth goes from 8 to 5.
            searchDepth = newDepth - floorLog2(lateCount);
            if (searchDepth < 3) searchDepth = 3;
        }
        const int extBits = ext << ExtensionShift;
        makeMove<Us>(m);
        int v;
        if (m == hashMove || (!reduced && newDepth <= 1))
            v = -pvSearch<Them>(-beta, -best, searchDepth, extBits);
        else
            v = -scoutSearch<Them>(-best, searchDepth, extBits | ChildFlags);
        // These are the moves that took the scout branch. Beating best there proves only a bound,
        // and a reduced move must also hold at the full newDepth.
        if (v > best && (reduced || newDepth > 1) && m != hashMove)
            v = -pvSearch<Them>(-beta, -best, newDepth, extBits);
        unmakeMove<Us>(m);

        if (v > best) {
            pos.bestMove = m;
            if (v >= beta) {
                ttStoreLower(m, v, depth);
                return v;
            }
            best = v;
            // A new best move restarts the count, so the next three moves are again searched
            // unreduced.
            lateCount = 0;
        }
    }

    // An empty evasion list has already returned as mate, so this is stalemate, which holds
    // whatever the depth.
    if (legalCount == 0 && !inCheckNow) {
        ttStoreStalemate();
        pvHashStore(0, 0, 127, 0, 0);
        return 0;
    }
    ttStoreUpper(best, depth);
    if (best <= alpha) return best;
    const Move bestMove = Move(pos.bestMove);
    ttStoreLower(bestMove, best, depth);
    // The singular result describes the hash move and says nothing about a different best move.
    if (bestMove != hashMove) singularDepth = 0;
    if (!singularDepth) singularValue = 0;
    pvHashStore(bestMove, best, depth, singularValue, singularDepth);
    return best;
}

template <Color Us>
int openPvSearch(int depth) {
    // The open window (-32760, 32760) with budget 0 is what every step of
    // the PV search reduces to: its own iterative deepening, its children's
    // windows and its quiescence call all come out the same.
    return pvSearch<Us>(-MateValue, MateValue, depth, 0);
}

template int pvSearch<White>(int, int, int, int);
template int pvSearch<Black>(int, int, int, int);
template int openPvSearch<White>(int);
template int openPvSearch<Black>(int);

}  // namespace search
