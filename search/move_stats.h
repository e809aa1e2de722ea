// Per-process move-ordering statistics: the history counters and the gain
// of quiet moves. Not shared between processes; reset by a new game.
#pragma once

#include <cstdint>

namespace search {

// [moving piece][to]: high byte cutoffs, low byte tries (a cutoff is a try too).
inline std::uint16_t history[16][64];
// [moving piece][from * 64 + to]: a slowly decaying maximum of the
// evaluation change that quiet move brought, for the side that made it.
inline std::int16_t gain[16][4096];

void resetMoveStats();

// Called at the end of every full evaluation of the current record.
void updateGain();

// Both bytes halve before the tries would pass 255, keeping the ratio.
constexpr std::uint16_t halvedIfFull(std::uint16_t counter) {
    return (counter & 0xFF) == 0xFF ? std::uint16_t((counter & 0xFEFE) >> 1) : counter;
}
constexpr std::uint16_t withCutoff(std::uint16_t counter) {
    return std::uint16_t(halvedIfFull(counter) + 0x0101);
}
constexpr std::uint16_t withTry(std::uint16_t counter) {
    return std::uint16_t(halvedIfFull(counter) + 1);
}

}  // namespace search
