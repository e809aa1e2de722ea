// Node counting inside the search: every 16 nodes the growth of this
// process's count goes to the total all engine processes add to, and every
// 16,384 nodes the parent polls its input. Both checks run at the entry of
// every kind of node: a tree of principal-variation, evasion and quiescence
// nodes alone (a first iteration, a run of checks) must stop in time too.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"

namespace search {

// The total every engine process adds to. It stays a process-local counter
// until the parallel search maps a shared one over it; nothing may assume
// it is private.
inline std::atomic<std::uint64_t> processNodeTotal{0};
inline std::atomic<std::uint64_t>* nodeTotal = &processNodeTotal;

inline std::uint64_t publishedCount = 0;  // nodeCount at the last publication
inline std::uint64_t lastPollNodes = 0;   // nodeCount at the last input poll

// The parent's in-search input poll, installed by the shell; left empty in
// a process that reads no input. It may leave the search by a jump.
inline void (*inSearchPoll)() = nullptr;

// The parent's full poll between iterations (input, then the clock's stop
// rule); installed by the shell. It may leave the search by a jump.
inline void (*betweenIterationsPoll)() = nullptr;

// A node budget for the search ("go nodes"), 0 for none; checked where
// nodes are published, so a search overshoots it by a few nodes only.
inline std::uint64_t nodeLimit = 0;

// Adds the growth since the last publication to the total and checks the
// signals of this process (which may leave the search by a jump); the
// parent's input poll is due there too once 16,384 nodes have passed.
void publishNodes();

// One compare on the way through a node: everything else waits for the
// next publication.
inline void countNode() {
    if (board::nodeCount >= publishedCount + 16) publishNodes();
}

// At the start of a search: every count from zero.
void resetNodeCounts();

}  // namespace search
