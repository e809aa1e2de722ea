// What a search needs to go on from a node somewhere else: the node's
// record, the placement, the key history up to it, the table date, the
// killers of the plies below it and the squares castling starts from. The
// root keeps one against aborts; a split point keeps one in shared memory,
// for the processes that join it and for its owner's return after a
// cutoff. One form for both, over the fields wherever they live.
#pragma once

#include <cstdint>

namespace search {

// Killers of this many plies below the node travel with it.
constexpr int SnapshotKillerPlies = 5;

struct NodeSnapshotView {
    void* record;                 // a PositionState
    void* placement;              // a BoardState
    std::uint64_t* keyHistory;    // KeyHistorySize keys
    std::int32_t* historyTop;
    std::int32_t* date;
    std::int32_t* killers;        // 2 * SnapshotKillerPlies words
    unsigned char* castling;      // the castling squares, 6 bytes
};

// Saves the current record (at ply ply()) and what goes with it.
void saveNodeSnapshot(const NodeSnapshotView& to);

// Puts the saved node back as record ply, makes it the current record and
// takes the saved table date.
void restoreNodeSnapshot(const NodeSnapshotView& from, int ply);

}  // namespace search
