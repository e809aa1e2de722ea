/*
 * Keeps a single static copy of the root that each save overwrites and a restore reads back
 * through the same view, so a save must come first.
 */
#include "search/root_snapshot.h"

#include <cstdint>

#include "board/position.h"
#include "search/node_snapshot.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

struct RootSnapshot {
    PositionState root;
    BoardState placement;
    std::uint64_t keyHistory[KeyHistorySize];
    std::int32_t historyTop;
    std::int32_t date;
    std::int32_t killers[2 * SnapshotKillerPlies];
    unsigned char castling[8];
};

RootSnapshot snapshot;

// Points into snapshot instead of owning data, so saving and restoring share one storage.
const NodeSnapshotView view{&snapshot.root, &snapshot.placement, snapshot.keyHistory,
                            &snapshot.historyTop, &snapshot.date, snapshot.killers,
                            snapshot.castling};

}  // namespace

void saveRootSnapshot() {
    current = positionStack;
    saveNodeSnapshot(view);
}

void restoreRootSnapshot() {
    // A date advanced since (the wrap's reset) stays: entries already carry it.
    const std::uint16_t date = ttDate;
    restoreNodeSnapshot(view, 0);
    // If the restore leaves 7 where 8 stood before, 8 is put back; an equal or later date is kept.
    if (ttDate < date) ttDate = date;
}

}  // namespace search
