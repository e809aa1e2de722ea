// The static evaluation of the current record: fills evalKey, evalScore
// (side to move's view) and the attack, pin and threat sets that the
// generators and searches read. Cached per record through evalKey.
#pragma once

#include "board/bitboard.h"

namespace eval {

// Called at the end of every evaluation that was not answered from the
// record's cache; the search installs its gain statistic here.
inline void (*afterFullEvaluation)() = nullptr;

template <board::PopCount P> void evaluate();

// The build chosen at start-up from the processor's capabilities.
void evaluate();
void selectBuild(bool hardwarePopCount);

}  // namespace eval
