// The null-window searches of a side in check: every evasion, with single
// replies and checking evasions extended and quiet evasions pruned by gain
// and move count. No null move, no node futility, no statistics updates.
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_generators.h"
#include "eval/evaluate.h"
#include "search/node_count.h"
#include "search/child_search.h"
#include "search/move_picker.h"
#include "search/move_stats.h"
#include "search/search_flags.h"
#include "search/searches.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

// Inputs that stay fixed through one run of the loop. lmpCount is depth * depth / 6 + 3 in both
// searches, so 3 at depth 2 and 9 at depth 6.
struct EvasionRules {
    int beta, depth, eval, lmpCount;
    int singleReply;  // 2 when the generator found exactly one evasion
    Move reversal;    // the own previous move taken back, or 0
};

// The evasion loop shared by both searches: from the best remaining
// evasion on, skipping the hash (or excluded) move. Returns the first value
// reaching beta through cutoff, else false with best raised.
template <Color Us>
bool searchEvasions(const EvasionRules& rules, Move skipped, int& moveCount, int& childSkip, int& best,
                    Move& cutoffMove, int& cutoffValue) {
    PositionState& pos = *current;
    const int beta = rules.beta;
    while (const Move m = Move(selectBest(pos))) {
        if (m == skipped || !isLegalPseudo<Us>(m)) continue;
        moveCount++;
        // Taking back the own previous move is valued as a draw without a search. The beta >= 1
        // condition keeps that 0 below beta, so it can raise best but not cut off.
        if (beta >= 1 && pos.reversiblePlies >= 2 && m == rules.reversal && isPlainQuiet(m)) {
            if (best < 0) best = 0;
            continue;
        }
        const bool check = givesCheck<Us>(m);
        MovePlan plan;
        plan.ext = check ? 1 : rules.singleReply;
        plan.fullDepth = plan.searchDepth = rules.depth - 2 + plan.ext;
        if (isPlainQuiet(m) && !check) {
            // moveCount already includes this move, so once the limit is passed all further quiet
            // non-checks are dropped, while captures and checks are still searched.
            if (moveCount > rules.lmpCount) continue;
            const int estimate = rules.eval + 10 + gain[placement.squares[moveFrom(m)]][m & 0xFFF];
            if (estimate < beta && rules.depth <= 3) {
                // The estimate is below beta here, so best stays a fail-low value that allows for
                // the unsearched move.
                if (best < estimate) best = estimate;
                continue;
            }
            if (moveCount >= 2 && rules.depth >= 6 && plan.ext == 0) {
                // At depth 10 without extension fullDepth is 8; the fifth move gets 8 - 1 - 2 = 5.
                // The floor of 3 is still under fullDepth, which is at least 4 here, so
                // searchChild can re-search.
                plan.searchDepth = plan.fullDepth - 1 - floorLog2(moveCount);
                if (plan.searchDepth < 3) plan.searchDepth = 3;
            }
        }
        const int v = searchChild<Us>(m, beta, plan, childSkip);
        if (v > best) {
            if (v >= beta) {
                cutoffMove = m;
                cutoffValue = v;
                return true;
            }
            best = v;
        }
        childSkip = SkipNull;
    }
    return false;
}

// The singular test of a hash move in check: how far beyond its plain
// extension it is searched.
template <Color Us>
int singularEvasionExtension(int beta, int depth, int flags, int ext, int hashValue, int hashDepth,
                             Move hashMove) {
    // An extended parent lowers the ceiling, which curbs extensions piling up along a line: limit
    // is 3 after no extension, 2 after one half-ply and 1 after more.
    const int parentExt = extensionOf(flags);
    int limit = parentExt == 0 ? 3 : 2;
    if (parentExt > 1) limit--;
    if (ext >= limit) return ext;
    const int sDepth = depth - (depth / 2 < 12 ? depth / 2 : 12);
    // The test needs a stored lower bound that reaches beta from at least sDepth; at depth 20 that
    // is 10, at depth 30 it is 18.
    if (hashDepth < sDepth || hashValue < beta) return ext;
    const int y = beta - (depth / 2 < 16 ? depth / 2 : 16);
    const int z = beta - (depth < 32 ? depth : 32);
    const int first = parentExt == 0 ? 2 : 1;
    if (ext < first) {
        // A result under y means that no other evasion comes near beta. At depth 20 the bounds are
        // beta - 10, then beta - 20 for the full limit. Each call regenerates pos.moves and
        // advances nextMove of this same node.
        if (exclusionEvasionSearch<Us>(y, sDepth, hashMove) < y) {
            ext = first;
            if (exclusionEvasionSearch<Us>(z, sDepth, hashMove) < z) ext = limit;
        }
    } else if (y > -MateValue && exclusionEvasionSearch<Us>(z, sDepth, hashMove) < z) {
        ext = limit;
    }
    return ext;
}

}  // namespace

// Settles the node from draw rules, mate bounds or the table if it can, then tries the hash move
// by itself and the other evasions through searchEvasions. The value may lie outside the null
// window on either side; after move generation, cutoffs are stored as lower bounds and a finished
// loop as an upper bound.
template <Color Us>
int evasionSearch(int beta, int depth, int flags) {
    constexpr Color Them = ~Us;
    countNode();
    if (depth <= 1) return qsearchEvasion<Us>(beta - 1, beta, 1, flags);
    PositionState& pos = *current;
    const int plyNow = ply();
    int best = -MateValue + plyNow;
    if (flags & CheckDraws) {
        // best is the value of being mated at this ply. If even that reaches beta the node fails
        // high, and if the quickest mate from here cannot reach beta it fails low.
        if (beta <= best) return beta;
        if (beta > MateValue - plyNow) return beta - 1;
    }
    if (plyNow >= MaxSearchPly) {
        eval::evaluate();
        return pos.evalScore;
    }
    if ((flags & CheckDraws) && isDrawByRule()) return 0;

    Move hashMove = Move(flags & MoveHintMask);
    pos.bestMove = hashMove;
    int hashValue = -MateValue, hashDepth = -1;
    bool reliable = false;
    TtEntry e;
    if (ttProbe(pos.key, e)) {
        if (e.highValue < beta && e.highDepth >= depth) return e.highValue;
        if (e.move) {
            pos.bestMove = hashMove = e.move;
            hashDepth = e.lowDepth;
        } else {
            hashDepth = -1;
        }
        if (e.lowValue >= beta && e.lowDepth >= depth) return e.lowValue;
        // An entry without a lower bound reads lowValue 0 here, as the
        // pruning rules were tuned with.
        if (e.lowDepth >= depth - 8 && e.lowValue > -MateValue) {
            hashValue = e.lowValue;
            reliable = hashDepth >= depth && e.lowValue > -30000;
        }
    }
    // The node's own skip bit is passed on only while no stored value promises a cutoff;
    // searchChild and the hash move's call hand the child the opposite bit.
    int childSkip = hashValue < beta ? (flags & SkipNull) : SkipNull;
    if (reliable) {
        if (best < e.lowValue) best = e.lowValue;
        if (best >= beta) best = beta - 1;
    }
    // Without NeedEval the caller must have filled evalScore already, since the pruning below
    // reads it.
    if (flags & NeedEval) eval::evaluate();

    const int eval = pos.evalScore;
    pos.captureTargets = ~Bitboard(0);
    // The targets have to be narrowed before genEvasions runs. With beta 50 and eval -100, best
    // becomes -110, which the condition guarantees is below beta.
    if (depth <= 3 && eval - 10 < beta) {
        pos.captureTargets = reducedTargets<Us, 0>(eval, beta, best);
        if (eval + 200 >= beta) best = eval - 10;
    }

    std::uint32_t* end = genEvasions<Us>(pos.moves);
    if (end == pos.moves) return best;
    // This counts generated moves before any legality test, so two entries of which one is illegal
    // do not count as a single reply.
    const int singleReply = end - pos.moves == 1 ? 2 : 0;

    int moveCount = 0;
    // The move comes from the table or the caller's hint and may not fit this position, so it is
    // checked before it is made.
    if (hashMove && isPseudoLegal<Us>(hashMove) && isLegalPseudo<Us>(hashMove)) {
        int ext = givesCheck<Us>(hashMove) ? 1 : singleReply;
        if (depth >= 16) ext = singularEvasionExtension<Us>(beta, depth, flags, ext, hashValue, hashDepth, hashMove);
        makeMove<Us>(hashMove);
        // The flags passed to the child below leave out NeedEval, so its evaluation is computed
        // here.
        eval::evaluate();
        // A stored move that does not answer the check is not played.
        if (inCheck<Us>()) {
            unmakeMove<Us>(hashMove);
        } else {
            const int v = -scoutSearch<Them>(1 - beta, depth - 2 + ext,
                                             ext << ExtensionShift | (childSkip ^ SkipNull) | CheckDraws |
                                                 ProbeInQuiescence);
            unmakeMove<Us>(hashMove);
            if (v > best) {
                if (v >= beta) {
                    pos.bestMove = hashMove;
                    ttStoreLower(hashMove, v, depth);
                    return v;
                }
                best = v;
            }
            childSkip = SkipNull;
            // Counts the hash move as the first, so the next legal evasion is number 2 for the
            // count limit and the reductions.
            moveCount = 1;
        }
    }

    // Scoring waits until the hash move's search is over, so it uses the current history. nextMove
    // must go back to 0 because a singular test may have advanced it.
    rescoreQuietEvasions(pos);
    pos.nextMove = 0;
    const EvasionRules rules{beta, depth, eval, depth * depth / 6 + 3, singleReply,
                             ownPreviousMoveReversed()};
    Move cutoffMove = 0;
    int cutoffValue = 0;
    if (searchEvasions<Us>(rules, hashMove, moveCount, childSkip, best, cutoffMove, cutoffValue)) {
        pos.bestMove = cutoffMove;
        ttStoreLower(cutoffMove, cutoffValue, depth);
        return cutoffValue;
    }
    ttStoreUpper(best, depth);
    return best;
}

// Searches the caller's position again without excludedMove, reusing its PositionState and
// evalScore, and leaves the table alone at this node. best starts at beta - 1, so having no other
// evasion also reports a fail low.
template <Color Us>
int exclusionEvasionSearch(int beta, int depth, Move excludedMove) {
    countNode();
    if (depth <= 1) return qsearchEvasion<Us>(beta - 1, beta, 1, excludedMove);
    PositionState& pos = *current;
    int best = beta - 1;
    pos.captureTargets = ~Bitboard(0);
    genEvasions<Us>(pos.moves);
    rescoreQuietEvasions(pos);
    pos.nextMove = 0;
    const EvasionRules rules{beta, depth, pos.evalScore, depth * depth / 6 + 3, 0, ownPreviousMoveReversed()};
    int moveCount = 0, childSkip = 0;
    Move cutoffMove = 0;
    int cutoffValue = 0;
    if (searchEvasions<Us>(rules, excludedMove, moveCount, childSkip, best, cutoffMove, cutoffValue))
        return cutoffValue;
    return best;
}

template int evasionSearch<White>(int, int, int);
template int evasionSearch<Black>(int, int, int);
template int exclusionEvasionSearch<White>(int, int, Move);
template int exclusionEvasionSearch<Black>(int, int, Move);

}  // namespace search
