// Running the node searches from a test: fresh tables, a search of the root
// for the side to move, and the exact value of a position found by
// narrowing null windows.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// Small hash tables mapped once, then every table and statistic emptied:
// what a fresh engine holds before its first search.
void freshSearchState();

// The scout search of the root for the side to move; the root is evaluated.
int scoutAtRoot(int beta, int depth, int flags);

// The value the scout search settles on at depth, found by moving the
// null window until it is pinned between a fail low and a fail high.
int valueAtRoot(int depth);

}  // namespace testing_support
