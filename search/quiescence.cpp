// The quiescence searches: captures, then checks, then at most three quiet
// moves the gain statistic says could reach alpha; a side in check tries
// its evasions under futility rules. Fail-soft throughout.
#include "board/exchange.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_generators.h"
#include "eval/evaluate.h"
#include "search/node_count.h"
#include "search/move_picker.h"
#include "search/move_stats.h"
#include "search/search_flags.h"
#include "search/searches.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

// The ply guard as the children see it: a record past it only gets its
// static evaluation. Record 127 is the last one, so nothing moves from it.
inline bool pastPlyGuard() { return ply() > MaxSearchPly; }

inline int staticValue() {
    eval::evaluate();
    return current->evalScore;
}

// The child after move: a static value past the ply guard, 0 when drawn by
// rule, else the opponent's quiescence search at childDepth.
template <Color Us>
int childValue(Move move, int alpha, int beta, int childDepth) {
    makeMove<Us>(move);
    int value;
    if (pastPlyGuard())
        value = -staticValue();
    else if (isDrawByRule())
        value = 0;
    else
        value = -qsearch<~Us>(-beta, -alpha, childDepth, ChildFlags);
    unmakeMove<Us>(move);
    return value;
}

// A non-negative alpha cannot be raised by taking back the own previous
// move: the opponent could answer by repeating the position.
inline bool isReversal(Move move, Move reversal, int alpha) {
    return alpha >= 0 && current->reversiblePlies >= 2 && move == reversal && isPlainQuiet(move);
}

inline bool isClearGain(Move move) {
    return pieceValue[placement.squares[moveTo(move)]] > pieceValue[placement.squares[moveFrom(move)]];
}

}  // namespace

template <Color Us>
int qsearch(int alpha, int beta, int depth, int flags) {
    constexpr Color Them = ~Us;
    countNode();
    PositionState& pos = *current;
    if (flags & NeedEval) eval::evaluate();
    if (pastPlyGuard()) return staticValue();
    if (inCheck<Us>()) return qsearchEvasion<Us>(alpha, beta, depth, ProbeInQuiescence);

    const int eval = pos.evalScore;
    int best = eval + 3;
    if (alpha < best) {
        if (best >= beta) return best;
        alpha = best;
    }

    Move hashMove = 0;
    if (flags & ProbeInQuiescence) {
        TtEntry e;
        if (ttPeek(pos.key, e)) {
            if (e.lowDepth && e.lowValue >= beta) return e.lowValue;
            if (e.lowDepth) hashMove = e.move;
            if (e.highDepth && e.highValue <= alpha) return e.highValue;
        }
    }

    const Bitboard targets = reducedTargets<Us, 1>(eval, alpha, best);
    pos.captureTargets = targets;

    // Fail-soft update after a child's value; true on a fail high.
    auto raise = [&](Move move, int value) {
        if (value <= best) return false;
        best = value;
        if (value <= alpha) return false;
        if (value >= beta) {
            ttStoreLower(move, value, 1);
            return true;
        }
        alpha = value;
        return false;
    };

    int clearGains = 0;
    if (hashMove) {
        // A quiet hash move, or the capture of a man no longer worth taking:
        // under a null window the node is taken to stay below beta.
        if (!(targets & bit(moveTo(hashMove))) && !(hashMove & 0xE000) && alpha >= beta - 1)
            return beta - 1;
        if (isPseudoLegal<Us>(hashMove) && isLegalPseudo<Us>(hashMove)) {
            clearGains += isClearGain(hashMove);
            if (raise(hashMove, childValue<Us>(hashMove, alpha, beta, depth - 1))) return best;
        }
    }

    genCaptures<Us>(pos.moves);
    pos.nextMove = 0;
    while (const Move move = Move(selectBest(pos))) {
        if (move == hashMove || !isLegalPseudo<Us>(move) || !exchangeOk<Us>(move, -50)) continue;
        clearGains += isClearGain(move);
        if (raise(move, childValue<Us>(move, alpha, beta, depth - 1))) return best;
    }

    if (depth < -2 || (depth < 0 && eval + 50 < alpha)) {
        ttStoreUpper(best, 1);
        return best;
    }

    const Move reversal = ownPreviousMoveReversed();
    genQuietChecks<Us>(pos.moves);
    pos.nextMove = 0;
    while (const Move move = Move(selectBest(pos))) {
        if (!isLegalPseudo<Us>(move) || isReversal(move, reversal, alpha) || !exchangeOk<Us>(move, -50))
            continue;
        makeMove<Us>(move);
        const int value = -qsearchEvasion<Them>(-beta, -alpha, depth - 1, ChildFlags);
        unmakeMove<Us>(move);
        if (raise(move, value)) return best;
    }

    const Bitboard* bb = placement.pieceBB;
    const Bitboard empty = ~occupancy();
    const Bitboard enemyPieces = bb[Them] & ~bb[pieceOf<Them>(WhitePawn)];
    const Bitboard promotingPawns = enemyPawnsOnSecondRank<Us>();
    const bool pushablePromotion =
        Us == White ? ((promotingPawns >> 8) & empty) != 0 : ((promotingPawns << 8) & empty) != 0;
    if (!clearGains && eval + 30 >= alpha && !(bb[Us] & pos.pawnThreats) &&
        !(pos.kingBlockers[Them] & enemyPieces) && !pushablePromotion) {
        const int threshold = alpha - eval + 6;
        pos.checkMargin = threshold;
        genGainQuiets<Us>(pos.moves, gain, threshold);
        pos.nextMove = 0;
        int searched = 0;
        while (const Move move = Move(selectBest(pos))) {
            if (!isLegalPseudo<Us>(move) || isReversal(move, reversal, alpha) ||
                !exchangeOk<Us>(move, -50))
                continue;
            if (raise(move, childValue<Us>(move, alpha, beta, depth - 1))) return best;
            if (++searched == 3) break;
        }
    }

    ttStoreUpper(best, 1);
    return best;
}

template <Color Us>
int qsearchEvasion(int alpha, int beta, int depth, int flags) {
    countNode();
    PositionState& pos = *current;
    // Record 127 is the last: whatever the flags, nothing moves from it.
    if (pastPlyGuard()) return staticValue();
    if (isDrawByRule()) return 0;

    Move hashMove = 0;
    if (flags & ProbeInQuiescence) {
        TtEntry e;
        if (ttPeek(pos.key, e)) {
            if (e.lowDepth && e.lowValue >= beta) return e.lowValue;
            if (e.lowDepth) hashMove = e.move;
            if (e.highDepth && e.highValue <= alpha) return e.highValue;
        }
    }
    if (flags & NeedEval) eval::evaluate();

    const int eval = pos.evalScore;
    int best = eval - 10;
    if (alpha < eval - 10) {
        best = ply() - MateValue;
        pos.captureTargets = ~Bitboard(0);
    } else {
        pos.captureTargets = reducedTargets<Us, 1>(eval, alpha, best);
    }

    std::uint32_t* end = genEvasions<Us>(pos.moves);
    int nextDepth = depth - 1;
    if (end - pos.moves == 1) {
        nextDepth = depth;  // a single reply costs no depth
    } else {
        rescoreQuietEvasions(pos);
        const bool hashTakes = takenBy(hashMove) &&
                               (pos.captureTargets & bit(moveTo(hashMove)));
        if (hashMove && (hashTakes || (hashMove & 0xE000)))
            for (std::uint32_t* e = pos.moves; e < end; e++)
                if (Move(*e) == hashMove) *e = 0x7FFF0000u | hashMove;
    }
    pos.nextMove = 0;

    if (alpha < best) alpha = best;
    const Move reversal = ownPreviousMoveReversed();
    int count = 0;
    while (const Move move = Move(selectBest(pos))) {
        if (!isLegalPseudo<Us>(move)) continue;
        count++;
        if (isReversal(move, reversal, alpha)) {
            if (best < 0) best = 0;
            continue;
        }
        if (isPlainQuiet(move)) {
            if (count >= 4 && !givesCheck<Us>(move)) continue;
            const int estimate = eval + 10 + gain[placement.squares[moveFrom(move)]][move & 0xFFF];
            if (estimate <= alpha) {
                if (best < estimate) best = estimate;
                continue;
            }
        }
        const int value = childValue<Us>(move, alpha, beta, nextDepth);
        if (value > best) {
            best = value;
            if (value > alpha) {
                if (value >= beta) return value;
                alpha = value;
            }
        }
    }
    return best;
}

template int qsearch<White>(int, int, int, int);
template int qsearch<Black>(int, int, int, int);
template int qsearchEvasion<White>(int, int, int, int);
template int qsearchEvasion<Black>(int, int, int, int);

}  // namespace search
