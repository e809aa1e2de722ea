// Everything of the evaluation that depends only on the pawns, the two
// kings and the castling rights, cached in the pawn hash by pawn key.
#pragma once

#include "board/bitboard.h"
#include "eval/pawn_hash.h"

namespace eval {

// The entry of the current record's pawn key: found, or computed from the
// placement and the record's castling rights and stored (a miss always
// overwrites).
template <board::PopCount P> const PawnEntry& probePawnHash();

// Computes an entry for the current position from scratch, without the table.
template <board::PopCount P> void computePawnEntry(PawnEntry& entry);

}  // namespace eval
