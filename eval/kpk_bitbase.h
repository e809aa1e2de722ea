// King and pawn against king, solved at start-up. Indexed [mover][pawn
// square][strong king square], one bit per weak king square; the pawn is
// White's and moves up; mover 0 = the pawn's side to move. A set bit: the
// pawn's side wins. A Black pawn is looked up on the point-reflected board.
#pragma once

#include "board/types.h"

namespace eval {

inline board::Bitboard kpkBitbase[2][64][64];

void buildKpkBitbase();

}  // namespace eval
