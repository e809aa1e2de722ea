// Piece-square values, packed, by piece code and square. Position set-up
// sums them into the record's pstScore and make move keeps that sum current.
#pragma once

#include "board/types.h"
#include "eval/packed_score.h"

namespace eval {

inline PackedScore pst[16][64];

// Computes the table from its weight rows.
void buildPst();

}  // namespace eval
