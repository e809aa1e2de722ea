#include "search/root_snapshot.h"

#include <cstdint>
#include <cstring>

#include "board/position.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

constexpr int SavedKillerPlies = 5;

struct RootSnapshot {
    PositionState root;
    BoardState placement;
    Key keyHistory[KeyHistorySize];
    int historyTop;
    std::uint16_t ttDate;
    std::uint16_t killers[SavedKillerPlies][2];
};

RootSnapshot snapshot;

}  // namespace

void saveRootSnapshot() {
    snapshot.root = positionStack[0];
    snapshot.placement = placement;
    std::memcpy(snapshot.keyHistory, keyHistory, sizeof(Key) * std::size_t(historyTop + 1));
    snapshot.historyTop = historyTop;
    snapshot.ttDate = ttDate;
    for (int p = 0; p < SavedKillerPlies; p++) {
        snapshot.killers[p][0] = positionStack[p + 1].killers[0];
        snapshot.killers[p][1] = positionStack[p + 1].killers[1];
    }
}

void restoreRootSnapshot() {
    positionStack[0] = snapshot.root;
    current = positionStack;
    placement = snapshot.placement;
    historyTop = snapshot.historyTop;
    std::memcpy(keyHistory, snapshot.keyHistory, sizeof(Key) * std::size_t(historyTop + 1));
    if (ttDate < snapshot.ttDate) ttDate = snapshot.ttDate;
    for (int p = 0; p < SavedKillerPlies; p++) {
        positionStack[p + 1].killers[0] = snapshot.killers[p][0];
        positionStack[p + 1].killers[1] = snapshot.killers[p][1];
    }
}

}  // namespace search
