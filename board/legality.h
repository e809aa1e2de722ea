// Tests on one move in the current position: pseudo-legality of a move
// from elsewhere (hash move, killer), the two legality tests the searches
// apply before making a pseudo-legal move, check detection and the answer
// to a threat. They read the record's evaluation by-products (attacks,
// kingBlockers) and its sliderAttacks, so eval::evaluate() must have run
// on it. None of them changes any state.
#pragma once

#include "board/bitboard.h"
#include "board/castling.h"
#include "board/magics.h"
#include "board/position.h"
#include "board/tables.h"

namespace board {

// A castling that may be played: its right, nothing in the way, no square
// of the king's path attacked, and no enemy rook or queen that only the
// castling rook kept off the king's target on the back rank.
template <Color Us>
inline bool castlingIsOpen(const CastlingWing& wing, int rights, Bitboard occupied,
                           Bitboard enemyAttacks) {
    constexpr Color Them = ~Us;
    if (!(rights & wing.right) || (occupied & wing.mustBeEmpty) || (enemyAttacks & wing.kingPath))
        return false;
    const Bitboard straight =
        placement.pieceBB[pieceOf<Them>(WhiteRook)] | placement.pieceBB[pieceOf<Them>(WhiteQueen)];
    const Bitboard opened = occupied ^ bit(wing.rookFrom) ^ bit(wing.kingFrom);
    return !(rookAttacks(wing.kingTo, opened) & straight & rankMask[rankOf(wing.kingTo)]);
}

template <Color Us>
bool isPseudoLegal(Move move);

// A pinned man leaving the line between its king and the pinning slider.
template <Color Us>
inline bool leavesPinLine(Move move) {
    constexpr Color Them = ~Us;
    const Square from = moveFrom(move);
    if (!(current->kingBlockers[Them] & bit(from))) return false;
    const Square king = lowestSquare(placement.pieceBB[pieceOf<Us>(WhiteKing)]);
    return !(lineThrough[king][from] & bit(moveTo(move)));
}

// An en-passant capture that exposes the own king to a slider. Both pawns
// leave the rank at once, which no pin set shows; and the taken pawn may
// have been the only man between the king and an enemy bishop or queen
// on a diagonal, which is no pin of the own side either.
template <Color Us>
bool epUncoversRank(Move move);

// Both legality tests: true when the pseudo-legal move may be played.
template <Color Us>
inline bool isLegalPseudo(Move move) {
    return !leavesPinLine<Us>(move) && !(isEnPassant(move) && epUncoversRank<Us>(move));
}

// Direct and discovered checks. A pawn reaching the last rank counts as
// checking along that rank whatever it becomes, and diagonally only as a
// pawn; castling never counts.
template <Color Us>
bool givesCheck(Move move);

// Whether the move parries a threat against the men on threatened: the man
// moves away, or it newly attacks one of them (a slider also by standing
// on the line to a single threatened square).
template <Color Us>
bool answersThreat(Move move, Bitboard threatened);

}  // namespace board
