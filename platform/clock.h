// A millisecond tick. Only differences of two ticks are meaningful; they are
// taken in 32-bit unsigned arithmetic so they stay right across a wrap.
#pragma once

#include <cstdint>

namespace platform {

std::uint32_t tickMs();

// Gives the processor away for about ms milliseconds.
void sleepMs(int ms);

// A short pause in a loop that waits for another process: the scans of a
// waiting process then stop competing with the searching ones for the
// memory they share.
void spinPause();

inline std::uint32_t msSince(std::uint32_t start) { return tickMs() - start; }

}  // namespace platform
