// Per-process move-ordering statistics: the history counters and the gain
// of quiet moves. Not shared between processes; reset by a new game.
#pragma once

#include <cstdint>

namespace search {

inline std::uint16_t history[16][64];
inline std::int16_t gain[16][4096];

void resetMoveStats();

// Called at the end of every full evaluation of the current record.
void updateGain();

}  // namespace search
