// King and pawn against king, solved at start-up. Indexed [mover][pawn
// square][strong king square], one bit per weak king square; the pawn is
// White's and moves up; mover 0 = the pawn's side to move. A set bit: the
// pawn's side wins. A Black pawn is looked up on the point-reflected board.
#pragma once

#include "board/types.h"

namespace eval {

inline board::Bitboard kpkBitbase[2][64][64];

void buildKpkBitbase();

// Whether the side with the pawn wins. For a Black pawn every square s is
// read as 63 - s, which turns it into a White pawn moving up.
inline bool kpkWins(board::Color pawnSide, board::Color toMove, board::Square pawn,
                    board::Square strongKing, board::Square weakKing) {
    auto seen = [pawnSide](board::Square s) { return pawnSide == board::White ? s : 63 - s; };
    int mover = toMove == pawnSide ? 0 : 1;
    return (kpkBitbase[mover][seen(pawn)][seen(strongKing)] & board::bit(seen(weakKing))) != 0;
}

}  // namespace eval
