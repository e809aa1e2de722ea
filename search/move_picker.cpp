/*
 * Hands out a node's moves one at a time, best first in most stages, through a stage machine whose
 * state lives in PositionState. Each list is a zero-terminated run of words with the score above
 * the 16 move bits, and nextMove separates used entries from waiting ones. A node starts at the
 * capture, evasion or futile-capture stage and calls pickMove until it returns 0. After a quiet
 * cutoff, updateQuietCutoff reads the same list to learn which quiets came earlier.
 */
#include "search/move_picker.h"

#include "board/exchange.h"
#include "board/legality.h"
#include "board/move_generators.h"
#include "board/position.h"
#include "search/move_stats.h"

namespace search {

using namespace board;

std::uint32_t selectBest(PositionState& pos) {
    std::uint32_t* next = pos.moves + pos.nextMove;
    // The end marker is not stepped over, so further calls keep returning 0.
    if (!*next) return 0;
    std::uint32_t* best = next;
    // The whole word, signed: among equal scores the move code decides.
    for (std::uint32_t* e = next + 1; *e; e++)
        if (std::int32_t(*e) > std::int32_t(*best)) best = e;
    // Swapping keeps used entries in the order they were returned, in front of nextMove.
    const std::uint32_t winner = *best;
    *best = *next;
    *next = winner;
    pos.nextMove++;
    return winner;
}

namespace {

std::uint32_t takeNext(PositionState& pos) {
    const std::uint32_t e = pos.moves[pos.nextMove];
    if (e) pos.nextMove++;
    return e;
}

// Captures failing the exchange test go to the front, before the returned
// boundary; the rest keep their place behind it.
template <Color Us>
std::uint32_t* partitionLosing(std::uint32_t* first, std::uint32_t* end) {
    // With L losing and G good, G1 L1 G2 L2 becomes L2 L1 G2 G1 and the boundary is 2. After a
    // swap q stays put, because the entry brought in from the front has not been examined.
    std::uint32_t* p = first;
    std::uint32_t* q = end;  // one past the entry under examination
    while (q > p) {
        if (exchangeOk<Us>(Move(q[-1]), 0)) {
            q--;
        } else {
            const std::uint32_t losing = q[-1];
            q[-1] = *p;
            *p++ = losing;
        }
    }
    return p;
}

// Quiet by destination and kind; castling qualifies.
bool isQuietMove(Move move) { return move < EnPassantKind && !takenBy(move); }

template <Color Us>
bool killerQualifies(Move killer) {
    // A killer was stored from another position, so here it may be impossible or may have become a
    // capture, which the capture stages already deliver.
    return killer && isQuietMove(killer) && isPseudoLegal<Us>(killer);
}

}  // namespace

// Must run before a move is made, since history is indexed by the piece now on the origin square.
// Captures, en passant and promotions keep the generator's score.
void rescoreQuietEvasions(PositionState& pos) {
    for (std::uint32_t* e = pos.moves; *e; e++) {
        const Move move = Move(*e);
        if (!isQuietMove(move)) continue;
        int score = historyScore(history[placement.squares[moveFrom(move)]][moveTo(move)]);
        if (move == pos.killers[0])
            score = 255;
        else if (move == pos.killers[1])
            score = 254;
        *e = std::uint32_t(score) << 16 | move;
    }
}

// The stage is advanced before a move is returned, so the next call resumes in the right place. No
// legality test is made on the moves returned.
template <Color Us>
Move pickMove() {
    PositionState& pos = *current;
    switch (pos.pickerStage) {
        case GenerateCaptures: {
            pos.captureTargets = placement.pieceBB[~Us];
            std::uint32_t* end = genCaptures<Us>(pos.moves);
            // Losing captures occupy the entries before quietStart and wait there for the last
            // stage; selection starts with the good ones behind them.
            pos.quietStart = pos.nextMove = std::uint32_t(partitionLosing<Us>(pos.moves, end) - pos.moves);
            pos.pickerStage = GoodCaptures;
        }
            [[fallthrough]];
        case GoodCaptures:
            if (const std::uint32_t e = selectBest(pos)) return Move(e);
            pos.pickerStage = FirstKiller;
            [[fallthrough]];
        case FirstKiller:
            pos.pickerStage = SecondKiller;
            if (killerQualifies<Us>(pos.killers[0])) return pos.killers[0];
            [[fallthrough]];
        case SecondKiller:
            pos.pickerStage = GenerateQuiets;
            if (pos.killers[1] != pos.killers[0] && killerQualifies<Us>(pos.killers[1]))
                return pos.killers[1];
            [[fallthrough]];
        case GenerateQuiets:
            // Overwrites the good captures, all used by now, but not the losing ones in front.
            genQuiets<Us>(pos.moves + pos.quietStart, history);
            pos.nextMove = pos.quietStart;
            pos.pickerStage = QuietMoves;
            [[fallthrough]];
        case QuietMoves:
            for (;;) {
                const std::uint32_t e =
                    (pos.pruneFlags & skipQuietSorting) ? takeNext(pos) : selectBest(pos);
                if (!e) break;
                const Move move = Move(e);
                // Killers that qualified were returned by their own stages and would otherwise be
                // searched twice.
                if (move != pos.killers[0] && move != pos.killers[1]) return move;
            }
            pos.pickerStage = PrepareLosingCaptures;
            [[fallthrough]];
        case PrepareLosingCaptures:
            // Ends the losing captures' list by overwriting the first quiet, which is no longer
            // needed. With quietStart 0 the list is empty at once.
            pos.moves[pos.quietStart] = 0;
            pos.nextMove = 0;
            pos.pickerStage = LosingCaptures;
            [[fallthrough]];
        case LosingCaptures:
            return Move(selectBest(pos));

        case GenerateEvasions:
            pos.captureTargets = ~Bitboard(0);
            genEvasions<Us>(pos.moves);
            rescoreQuietEvasions(pos);
            pos.nextMove = 0;
            pos.pickerStage = Evasions;
            [[fallthrough]];
        case Evasions:
            return Move(selectBest(pos));

        case GenerateFutileCaptures:
            // captureTargets is not set on this path, so the value already in pos applies.
            genCaptures<Us>(pos.moves);
            pos.nextMove = 0;
            pos.pickerStage = FutileCaptures;
            [[fallthrough]];
        case FutileCaptures:
            if (const std::uint32_t e = selectBest(pos)) return Move(e);
            pos.pickerStage = GenerateChecks;
            [[fallthrough]];
        case GenerateChecks:
            // Behind the used-up captures, which stay where they are.
            genQuietChecks<Us>(pos.moves + pos.nextMove);
            pos.pickerStage = QuietChecks;
            [[fallthrough]];
        case QuietChecks:
            return Move(selectBest(pos));
    }
    return 0;
}

template Move pickMove<White>();
template Move pickMove<Black>();

// Call it with the move unmade: history is indexed by the piece on its origin square. Comparing
// with the first killer keeps one move from filling both slots.
void updateQuietCutoff(Move move, int flags, bool countEarlierTries) {
    PositionState& pos = *current;
    if (!(flags & keepKillers) && move != pos.killers[0]) {
        pos.killers[1] = pos.killers[0];
        pos.killers[0] = move;
    }
    std::uint16_t& counter = history[placement.squares[moveFrom(move)]][moveTo(move)];
    counter = withCutoff(counter);
    // Only in the QuietMoves stage does the range from quietStart hold quiets already passed. With
    // quietStart 4 and nextMove 9, entry 8 cut off and entries 4 to 7 are counted as tries,
    // including killers skipped there.
    if (!countEarlierTries || pos.pickerStage != QuietMoves) return;
    // The cutting move is the entry just before nextMove.
    for (std::uint32_t* e = pos.moves + pos.quietStart; e < pos.moves + pos.nextMove - 1; e++) {
        std::uint16_t& tried = history[placement.squares[moveFrom(*e)]][moveTo(*e)];
        tried = withTry(tried);
    }
}

}  // namespace search
