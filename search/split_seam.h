// Where a scout node would be shared among engine processes. With one
// process no node ever splits; the parallel search answers here for the
// nodes it opens a split point for, and takes their moves.
#pragma once

namespace search {

constexpr int SplitDepth = 12;

inline bool splittingEnabled() { return false; }

}  // namespace search
