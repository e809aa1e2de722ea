// Ordering scores of captures by attacker and victim, already shifted into
// the high half of a move-list entry.
#pragma once

#include <cstdint>

namespace board {

inline std::int32_t captureScore[16][16];

void buildCaptureScores();

}  // namespace board
