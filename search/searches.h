// The node searches, each in one form per side to move; a form calls the
// other side's forms for its children and negates their scores. Depths are
// in half-plies (2 = one ply), scores from the side to move's view.
//
// Any of them may be abandoned at a poll point by a jump to the root's
// abort point: their frames hold no object with a destructor and leave
// nothing half-written outside the position stack and the tables, which the
// catcher restores or tolerates.
#pragma once

#include "board/types.h"

namespace search {

// Captures, checks and a few quiet moves at the horizon; depth starts at 1
// there and falls by one per ply. Only three flag bits count:
// ProbeInQuiescence, NeedEval and (in qsearchEvasion) CheckDraws as the ply guard.
template <board::Color Us> int qsearch(int alpha, int beta, int depth, int flags);
template <board::Color Us> int qsearchEvasion(int alpha, int beta, int depth, int flags);

// Null-window searches, window (beta - 1, beta).
template <board::Color Us> int scoutSearch(int beta, int depth, int flags);
template <board::Color Us> int exclusionSearch(int beta, int depth, board::Move excludedMove);
template <board::Color Us> int evasionSearch(int beta, int depth, int flags);
template <board::Color Us> int exclusionEvasionSearch(int beta, int depth, board::Move excludedMove);

// Open-window searches of the principal variation: exact inside the window.
// Only bits 16-19 of flags count, the extension the move into the node got.
template <board::Color Us> int pvSearch(int alpha, int beta, int depth, int flags);
template <board::Color Us> int openPvSearch(int depth);

}  // namespace search
