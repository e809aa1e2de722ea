/*
 * Adds this process's node growth to the common total and uses that moment to check signals, the
 * node limit and input.
 */
#include "search/node_count.h"

#include "platform/non_local_exit.h"
#include "search/search_control.h"
#include "smp/split_point.h"

namespace search {

void publishNodes() {
    nodeTotal->fetch_add(board::nodeCount - publishedCount, std::memory_order_relaxed);
    // Updated before the checks, since a jump out of them would otherwise leave these nodes to be
    // added twice.
    publishedCount = board::nodeCount;
    if (smp::splittingEnabled()) smp::pollSignals();
    if (nodeLimit && nodeTotal->load(std::memory_order_relaxed) >= nodeLimit) {
        control.stopRequested = true;
        platform::jumpTo(rootAbort);
    }
    if (board::nodeCount > lastPollNodes + 16384 && inSearchPoll) {
        lastPollNodes = board::nodeCount;
        inSearchPoll();
    }
}

void resetNodeCounts() {
    board::nodeCount = 0;
    publishedCount = 0;
    lastPollNodes = 0;
    nodeTotal->store(0, std::memory_order_relaxed);
}

}  // namespace search
