// The attack and pin sets of the current record that the move generators,
// the legality tests and the exchange evaluator read (attacks and
// kingBlockers, both colours), computed without the rest of the
// evaluation. The values equal those eval::evaluate() leaves there, so
// either may fill them. sliderAttacks must be current (make and set-up
// keep them so).
#pragma once

#include "board/position.h"

namespace board {

// Fills attacks[Us] and kingBlockers[Us] of the current record.
template <Color Us>
void computeAttackSets();

// Both colours. The record's evaluation cache stays truthful: a record
// already evaluated for its key keeps its sets and its score, any other
// loses its cache key (evalKey 0), so a later evaluation runs in full.
void computeAttackSets();

}  // namespace board
