// Corrections of the final score for the side the score favours: rook pawns
// with a bishop that does not control the queening square, a stalemated
// bare king, and king and pawn against king decided by the bitbase.
#pragma once

#include "eval/eval_context.h"
#include "eval/material_table.h"

namespace eval {

// Us is the better side: s > 0 for White, s <= 0 for Black (s from White's
// view) and f that side's scale factor. Lowers f, or replaces s; f = 0 makes
// the final score 0.
template <board::Color Us>
void endgameCorrections(const EvalContext& c, MaterialEntry e, int& s, int& f);

}  // namespace eval
