#include "search/node_count.h"

namespace search {

void publishNodes() {
    nodeTotal->fetch_add(board::nodeCount - publishedCount, std::memory_order_relaxed);
    publishedCount = board::nodeCount;
    // With one engine process there are no signals to check; the parallel
    // search checks its abort and cutoff bits here.
}

void resetNodeCounts() {
    board::nodeCount = 0;
    publishedCount = 0;
    lastPollNodes = 0;
    nodeTotal->store(0, std::memory_order_relaxed);
}

}  // namespace search
