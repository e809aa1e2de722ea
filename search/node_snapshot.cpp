/*
 * Copies a node out of the global search state and back in, so that a search can resume there.
 * Both directions handle the same fields and stop at the same last record, so killer slots beyond
 * it are neither written nor read.
 */
#include "search/node_snapshot.h"

#include <cstring>

#include "board/castling.h"
#include "board/position.h"
#include "search/tt.h"

namespace search {

using namespace board;

void saveNodeSnapshot(const NodeSnapshotView& to) {
    const int at = ply();
    std::memcpy(to.record, current, sizeof(PositionState));
    std::memcpy(to.placement, &placement, sizeof placement);
    // historyTop is the index of the last key, hence one more key than its value.
    std::memcpy(to.keyHistory, keyHistory, sizeof(Key) * std::size_t(historyTop + 1));
    *to.historyTop = historyTop;
    *to.date = ttDate;
    std::memcpy(to.castling, &castling.squares, sizeof(CastlingSquares));
    for (int p = 0; p < SnapshotKillerPlies; p++) {
        const int record = at + 1 + p;
        if (record > MaxSearchPly) break;
        to.killers[2 * p] = positionStack[record].killers[0];
        to.killers[2 * p + 1] = positionStack[record].killers[1];
    }
}

void restoreNodeSnapshot(const NodeSnapshotView& from, int at) {
    current = positionStack + at;
    std::memcpy(current, from.record, sizeof(PositionState));
    std::memcpy(&placement, from.placement, sizeof placement);
    // Must come before the key copy, whose length depends on it.
    historyTop = *from.historyTop;
    std::memcpy(keyHistory, from.keyHistory, sizeof(Key) * std::size_t(historyTop + 1));
    ttDate = std::uint16_t(*from.date);
    CastlingSquares squares;
    std::memcpy(&squares, from.castling, sizeof squares);
    setCastlingSquares(squares);
    // The killers go to the plies below the given one, not into the restored record itself.
    for (int p = 0; p < SnapshotKillerPlies && at + 1 + p <= MaxSearchPly; p++) {
        positionStack[at + 1 + p].killers[0] = std::uint16_t(from.killers[2 * p]);
        positionStack[at + 1 + p].killers[1] = std::uint16_t(from.killers[2 * p + 1]);
    }
}

}  // namespace search
