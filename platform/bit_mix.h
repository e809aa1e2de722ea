// A 64-bit finaliser that spreads every input bit over the whole word: the
// fall-back random sources stir the clock and the process id with it.
#pragma once

#include <cstdint>

namespace platform {

inline std::uint64_t mixBits(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

}  // namespace platform
