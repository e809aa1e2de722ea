/*
 * Resets the ordering tables and lets each evaluated quiet move adjust its gain from the scores of
 * the current and previous records.
 */
#include "search/move_stats.h"

#include "board/position.h"

namespace search {

void resetMoveStats() {
    for (auto& row : history)
        for (auto& counter : row) counter = 1;
    for (auto& row : gain)
        for (auto& value : row) value = 0;
}

void updateGain() {
    using namespace board;
    const PositionState& pos = *current;
    // Only quiet moves (castling included) of the search have a gain.
    if (pos.captured || !pos.lastMove || (pos.lastMove & 0xE000) || current == positionStack)
        return;
    // Each score is for its own side to move: 20 before the move and -50 after it give 50 - 20 =
    // 30.
    int delta = -pos.evalScore - current[-1].evalScore;
    if (delta > INT16_MAX) delta = INT16_MAX;
    if (delta < INT16_MIN) delta = INT16_MIN;
    std::int16_t& entry = gain[pos.movedPiece][pos.lastMove & 0x0FFF];
    // A stored 40 falls to 39 on a delta of 30 but jumps to 45 on 45.
    if (entry > delta)
        entry--;
    else
        entry = std::int16_t(delta);
}

}  // namespace search
