// Computes a record's incremental fields from scratch: what set-up does for
// the root, and what tests compare make move against.
#pragma once

#include "board/position.h"

namespace board {

// From the placement and the record's turn, castling rights and en-passant
// square: key, pawn key, material index with its overflow flag, the
// piece-square sum and the slider attacks.
void computeRecord(PositionState& record);

}  // namespace board
