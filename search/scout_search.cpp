// The null-window scout search, which answers for every node off the
// principal variation whether it reaches beta, and the exclusion search
// behind the singular-extension test. All of the engine's selectivity is
// here: hash cuts, reverse futility, razoring, the null move with its
// threat square and verification, singular extensions, futility and
// late-move pruning and late-move reductions.
#include "board/exchange.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "eval/evaluate.h"
#include "search/child_search.h"
#include "search/move_picker.h"
#include "search/move_stats.h"
#include "search/node_count.h"
#include "search/search_flags.h"
#include "search/searches.h"
#include "search/tablebase_cut.h"
#include "search/tt.h"
#include "smp/split_point.h"

namespace search {

using namespace board;

namespace {

inline int staticValue() {
    eval::evaluate();
    return current->evalScore;
}

template <Color Us>
bool hasPieces() {
    const Bitboard* bb = placement.pieceBB;
    return bb[Us] & ~(bb[pieceOf<Us>(WhitePawn)] | bb[pieceOf<Us>(WhiteKing)]);
}

// An enemy pawn on the own second rank with its promotion square empty.
template <Color Us>
bool promotionThreat() {
    const Bitboard pawns = enemyPawnsOnSecondRank<Us>();
    const Bitboard pushed = Us == White ? pawns >> 8 : pawns << 8;
    return pushed & ~occupancy();
}

// The scout node's take-back move: the own previous move reversed, when
// that move had no kind bits and its origin is still empty.
inline Move reversalOf(int beta) {
    if (beta <= 0 || current == positionStack || current->reversiblePlies < 2) return 0;
    const Move previous = current[-1].lastMove;
    if (previous & 0xF000 || placement.squares[moveFrom(previous)]) return 0;
    return ownPreviousMoveReversed();
}

// Gain of a quiet move for the piece that makes it.
inline int gainOf(Move move) { return gain[placement.squares[moveFrom(move)]][move & 0xFFF]; }

// The futility set-up shared by the scout and exclusion loops; true when
// the node is futile and its picker starts with captures and checks only.
template <Color Us>
bool setUpFutility(int beta, int depth, int futilityValue, int& best) {
    PositionState& pos = *current;
    if (futilityValue >= beta || depth > 19) return false;
    if (best < futilityValue) best = futilityValue;
    pos.pickerStage = GenerateFutileCaptures;
    pos.captureTargets = placement.pieceBB[~Us];
    const int secondStep = pos.evalScore + 200 + 32 * depth;
    if (secondStep < beta) {
        if (best < secondStep) best = secondStep;
        pos.captureTargets &= ~placement.pieceBB[pieceOf<~Us>(WhitePawn)];
    }
    return true;
}

inline int futilityValueOf(int eval, int depth) {
    return eval + 70 + 8 * depth + (depth > 7 ? 32 * (depth - 7) : 0);
}

// How deep the hash move is searched beyond the plain depth - 2: the check
// extension, or what the singular test finds.
template <Color Us>
int hashMoveExtension(int beta, int depth, int flags, bool check, int hashValue, int hashDepth,
                      Move hashMove) {
    const int noTest = check ? 1 : 0;
    if (depth < 16) return noTest;
    const int parentExt = extensionOf(flags);
    int limit = parentExt == 0 ? 3 : 2;
    if (parentExt > 1) limit--;
    if (limit <= noTest) return 1;
    const int sDepth = depth - (depth / 2 < 12 ? depth / 2 : 12);
    if (hashDepth < sDepth || hashValue < beta) return noTest;
    const int y = beta - (depth / 2 < 16 ? depth / 2 : 16);
    const int z = beta - (depth < 32 ? depth : 32);
    const int deep = 2 - (parentExt > 1 ? 1 : 0);
    if (parentExt == 0) {
        if (exclusionSearch<Us>(y, sDepth, hashMove) >= y) return noTest;
        return exclusionSearch<Us>(z, sDepth, hashMove) < z ? 3 : 2;
    }
    if (check) {
        if (y <= -MateValue) return 1;
        return exclusionSearch<Us>(z, sDepth, hashMove) < z ? deep : 1;
    }
    if (exclusionSearch<Us>(y, sDepth, hashMove) >= y) return 0;
    return exclusionSearch<Us>(z, sDepth, hashMove) < z ? deep : 1;
}

// What the scout and exclusion loops share for each move: the pruning
// rules, and the depths of the search and of the re-search after a
// reduced fail high.
struct LoopRules {
    int beta, depth, eval, lmpCount, futilityValue;
    Bitboard threatSquare;  // empty: late quiet moves are pruned without exception
};

// False when the move is pruned (best may rise to what it was deemed worth).
template <Color Us>
bool planMove(const LoopRules& rules, Move m, int moveCount, MovePlan& plan, int& best) {
    PositionState& pos = *current;
    const bool check = pos.pickerStage == QuietChecks || givesCheck<Us>(m);
    plan.ext = check ? 1 : 0;
    plan.fullDepth = rules.depth - 2 + plan.ext;
    plan.searchDepth = plan.fullDepth;
    if (!isQuiet(m)) return true;
    if (!check) {
        if (pos.pickerStage == QuietMoves) {
            if (moveCount > rules.lmpCount &&
                (!rules.threatSquare || !answersThreat<Us>(m, rules.threatSquare))) {
                pos.pruneFlags |= skipQuietSorting;
                return false;
            }
            if (rules.depth > 5 && moveCount > 3) {
                plan.searchDepth = plan.fullDepth - floorLog2(moveCount);
                if (plan.searchDepth < 3) plan.searchDepth = 3;
            }
        }
        const int g = gainOf(m);
        if (rules.depth <= 3 && rules.eval + 10 + g < rules.beta) {
            if (best < rules.eval + 10 + g) best = rules.eval + 10 + g;
            return false;
        }
        const int late = g + rules.futilityValue - 2 * moveCount;
        if (moveCount > 6 && late < rules.beta) {
            if (rules.depth <= 19) {
                if (best < late) best = late;
                return false;
            }
            return true;  // searched, and without the exchange test
        }
    }
    return rules.depth >= 10 || exchangeOk<Us>(m, -50);
}

// A cutoff of the scout node by move: stored, clamped from depth 10 on, and
// credited to the killers and history when quiet.
inline int cutoffBy(Move move, int value, int beta, int depth, int flags, Move hashMove, bool split) {
    current->bestMove = move;
    if (depth >= 10 && value > beta) value = beta;
    ttStoreLower(move, value, depth);
    if (isQuiet(move)) updateQuietCutoff(move, flags, !split && move != hashMove);
    return value;
}

}  // namespace

template <Color Us>
int scoutSearch(int beta, int depth, int flags) {
    constexpr Color Them = ~Us;
    countNode();
    PositionState& pos = *current;
    const int plyNow = ply();

    // The ply guard holds whatever the flags: a null-move child gets no
    // checkDraws, and a chain of them must not run off the stack.
    if (depth <= 1) {
        if (plyNow >= MaxSearchPly) return staticValue();
        if (isDrawByRule()) return 0;
        return qsearch<Us>(beta - 1, beta, 1, flags);
    }
    if (flags & CheckDraws) {
        if (beta < -MateValue + 1 + plyNow) return beta;
        if (beta > MateValue - plyNow) return beta - 1;
    }
    if (plyNow >= MaxSearchPly) return staticValue();
    if ((flags & CheckDraws) && isDrawByRule()) return 0;

    Move hashMove = Move(flags & MoveHintMask);
    pos.bestMove = hashMove;
    int hashValue = -MateValue, hashDepth = -1;
    int upperValue = MateValue, upperDepth = 0;
    {
        TtEntry e;
        if (ttProbe(pos.key, e)) {
            upperDepth = e.highDepth;
            upperValue = e.highDepth ? e.highValue : MateValue;
            if (e.highValue < beta && e.highDepth >= depth) return e.highValue;
            if (e.move) {
                pos.bestMove = hashMove = e.move;
                hashDepth = e.lowDepth;
                hashValue = e.lowDepth ? e.lowValue : -MateValue;
            }
            if (e.lowValue >= beta && e.lowDepth >= depth) return e.lowValue;
        }
    }
    if (probesTables(depth)) {
        int v;
        if (tablebaseCut(beta - 1, beta, depth, v)) return v;
    }

    // The first searched child may skip its null move; later ones may not.
    int childSkip = hashValue < beta ? (flags & SkipNull) : SkipNull;
    if (flags & NeedEval) eval::evaluate();
    if (inCheck<Us>()) return evasionSearch<Us>(beta, depth, (flags & ExtensionMask) | hashMove | childSkip);

    const int eval = pos.evalScore;
    int best = -MateValue + plyNow;

    if (depth <= 13 && !enemyPawnsOnSecondRank<Us>() && eval - 90 - 16 * depth >= beta)
        return eval - 90 - 16 * depth;

    if (depth <= 3 && eval + 50 < beta) {
        const int v = isDrawByRule() ? 0 : qsearch<Us>(beta - 1, beta, 1, hashMove | ProbeInQuiescence);
        return v > eval + 50 ? v : eval + 50;
    }

    Bitboard threatSquare = 0;
    if (depth >= 4) {
        bool verify = true;
        bool tryNull = eval + 3 >= beta && !(flags & SkipNull);
        if (tryNull && depth < 10 && promotionThreat<Us>()) tryNull = verify = false;
        if (tryNull && beta >= -29999 && hasPieces<Us>()) {
            makeNullMove();
            const int v = -scoutSearch<Them>(1 - beta, depth - 8, ProbeInQuiescence);
            const Move refutation = Move(current->bestMove);
            unmakeNullMove();
            if (v >= beta) {
                ttStoreLower(0, v, depth);
                return v;
            }
            if (refutation && takenBy(refutation)) threatSquare = bit(moveTo(refutation));
        }
        if (verify && depth >= 12) {
            const bool hashVouches = hashValue >= beta && hashMove && hashDepth >= depth - 8;
            const bool hashRefutes = upperDepth >= depth - 8 && upperValue < beta;
            if (!hashVouches && !hashRefutes && !(flags & SkipNull)) {
                // A reduced search of the same node: a move it finds to
                // reach beta becomes the move to try first.
                const int v = scoutSearch<Us>(beta, depth - 8, KeepKillersFlag | ProbeInQuiescence);
                if (v >= beta) {
                    hashValue = beta;
                    hashDepth = depth - 8;
                    if (Move(pos.bestMove)) hashMove = Move(pos.bestMove);
                }
            }
        }
    }

    int moveCount = 0;
    int singularExt = 0;
    if (hashMove && isPseudoLegal<Us>(hashMove) && isLegalPseudo<Us>(hashMove)) {
        const bool check = givesCheck<Us>(hashMove);
        const int ext = hashMoveExtension<Us>(beta, depth, flags, check, hashValue, hashDepth, hashMove);
        singularExt = ext;
        makeMove<Us>(hashMove);
        const int v = -scoutSearch<Them>(1 - beta, depth - 2 + ext,
                                         (childSkip ^ SkipNull) | ChildFlags | ext << ExtensionShift);
        unmakeMove<Us>(hashMove);
        if (v > best) {
            if (v >= beta) return cutoffBy(hashMove, v, beta, depth, flags, hashMove, false);
            best = v;
        }
        moveCount = 1;
        childSkip = SkipNull;
    }

    pos.pickerStage = GenerateCaptures;
    pos.pruneFlags = 0;
    const Move reversal = reversalOf(beta);
    const LoopRules rules{beta, depth, eval, depth * depth / 6 + 3, futilityValueOf(eval, depth), threatSquare};
    const bool futile = setUpFutility<Us>(beta, depth, rules.futilityValue, best);
    // With more than one engine process a deep node is shared: its moves
    // are listed for the others and searched together after the loop.
    const bool split = depth >= smp::SplitDepth && smp::splittingEnabled();
    if (split) smp::openSplit(beta, depth, singularExt);

    while (const Move m = pickMove<Us>()) {
        if (m == hashMove || !isLegalPseudo<Us>(m)) continue;
        moveCount++;
        if (m == reversal) {
            if (best < 0) best = 0;
            continue;
        }
        MovePlan plan;
        if (!planMove<Us>(rules, m, moveCount, plan, best)) continue;
        if (split) {
            smp::addSplitMove(m, pos.pickerStage, plan.searchDepth, plan.fullDepth, plan.ext << ExtensionShift);
            continue;
        }
        const int v = searchChild<Us>(m, beta, plan, childSkip);
        if (v > best) {
            if (v >= beta) return cutoffBy(m, v, beta, depth, flags, hashMove, split);
            best = v;
        }
        childSkip = SkipNull;
    }

    if (moveCount == 0 && !futile) {
        if (split) {
            smp::stopSplit(plyNow, true);
            smp::unlockSplit(smp::parallel.processIndex, plyNow);
        }
        ttStoreStalemate();
        return 0;
    }
    if (split) {
        const smp::SplitResult r = smp::searchSplit<Us>();
        if (r.move) return cutoffBy(r.move, r.value, beta, depth, flags, hashMove, true);
    }
    if (depth >= 10 && best < beta - 1) best = beta - 1;
    ttStoreUpper(best, depth);
    return best;
}

template <Color Us>
int exclusionSearch(int beta, int depth, Move excludedMove) {
    countNode();
    PositionState& pos = *current;
    if (depth <= 1) {
        if (ply() >= MaxSearchPly) return staticValue();
        if (isDrawByRule()) return 0;
        return qsearch<Us>(beta - 1, beta, 1, excludedMove);
    }

    const int eval = pos.evalScore;
    int best = beta - 1;
    pos.pickerStage = GenerateCaptures;
    pos.pruneFlags = 0;
    const Move reversal = reversalOf(beta);
    const LoopRules rules{beta, depth, eval, depth * depth / 6 + 3, futilityValueOf(eval, depth), 0};
    setUpFutility<Us>(beta, depth, rules.futilityValue, best);

    int childSkip = 0;
    int moveCount = 0;
    while (const Move m = pickMove<Us>()) {
        if (m == excludedMove || !isLegalPseudo<Us>(m)) continue;
        moveCount++;
        if (m == reversal) {
            if (best < 0) best = 0;
            continue;
        }
        MovePlan plan;
        if (!planMove<Us>(rules, m, moveCount, plan, best)) continue;
        const int v = searchChild<Us>(m, beta, plan, childSkip);
        if (v >= beta) return v;
        if (v > best) best = v;
        childSkip = SkipNull;
    }
    if (depth >= 10 && best < beta - 1) best = beta - 1;
    return best;
}

template int scoutSearch<White>(int, int, int);
template int scoutSearch<Black>(int, int, int);
template int exclusionSearch<White>(int, int, Move);
template int exclusionSearch<Black>(int, int, Move);

}  // namespace search
