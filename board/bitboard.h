// Bit primitives on bitboards.
#pragma once

#include "board/types.h"
#include "platform/popcount.h"

namespace board {

// Which population count a routine is built with; the evaluation exists in
// both forms and start-up picks one.
enum class PopCount { Portable, Hardware };

template <PopCount P> inline int popCount(Bitboard x) {
    if constexpr (P == PopCount::Hardware) return platform::popCountHardware(x);
    else return platform::popCountPortable(x);
}

// For code off the hot paths, where either form will do.
inline int popCount(Bitboard x) { return platform::popCountPortable(x); }

// x must not be 0. The bit-scan instruction is part of the baseline
// instruction set, so one form serves every processor.
inline Square lowestSquare(Bitboard x) { return __builtin_ctzll(x); }

inline Square popLowest(Bitboard& x) {
    Square s = lowestSquare(x);
    x &= x - 1;
    return s;
}

inline bool moreThanOne(Bitboard x) { return (x & (x - 1)) != 0; }

}  // namespace board
