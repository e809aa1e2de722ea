// The passed-pawn terms that depend on the pieces and on the attack sets;
// the pawn-only part of passed pawns lives in the pawn entry.
#pragma once

#include "eval/eval_context.h"
#include "eval/packed_score.h"

namespace eval {

// From the point of view of Us, over the passed-pawn files of the pawn
// entry. Reads both sides' complete attack sets.
template <board::Color Us>
PackedScore passerTerms(const EvalContext& c);

}  // namespace eval
