// Attack queries straight from the placement, for code off the search's
// hot paths (set-up checks, tests). The search reads the attack sets the
// evaluation stores instead.
#pragma once

#include "board/bitboard.h"
#include "board/magics.h"
#include "board/position.h"

namespace board {

// Men of either colour attacking s on the given occupancy.
inline Bitboard attackersTo(Square s, Bitboard occupied) {
    const Bitboard* bb = placement.pieceBB;
    Bitboard diagonal = bb[WhiteLightBishop] | bb[BlackLightBishop] | bb[WhiteDarkBishop] |
                        bb[BlackDarkBishop] | bb[WhiteQueen] | bb[BlackQueen];
    Bitboard straight = bb[WhiteRook] | bb[BlackRook] | bb[WhiteQueen] | bb[BlackQueen];
    return (pawnAttackMask<Black>(s) & bb[WhitePawn]) | (pawnAttackMask<White>(s) & bb[BlackPawn]) |
           (knightAttacks[s] & (bb[WhiteKnight] | bb[BlackKnight])) |
           (kingAttacks[s] & (bb[WhiteKing] | bb[BlackKing])) |
           (bishopAttacks(s, occupied) & diagonal) | (rookAttacks(s, occupied) & straight);
}

inline bool isAttackedBy(Square s, Color by) {
    return (attackersTo(s, occupancy()) & placement.pieceBB[by]) != 0;
}

inline Square kingSquare(Color c) { return lowestSquare(placement.pieceBB[WhiteKing + int(c)]); }

}  // namespace board
