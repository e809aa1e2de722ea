// The material index: a mixed-radix count of every kind of man, kept by
// set-up and make move and read by the evaluation's material table. It
// counts up to 2 knights, rooks and queens and 1 bishop per square colour
// and side; beyond that the flag materialOverflow is set.
#pragma once

#include "board/bitboard.h"
#include "board/position.h"

namespace board {

// clang-format off
constexpr int materialWeight[16] = {0, 0, 11664, 104976, 1296, 3888, 81, 162, 324, 648,
                                    9, 27, 1, 3, 0, 0};
// clang-format on

// Most men of each code the index can count, by piece code.
constexpr int materialIndexLimit[16] = {0, 0, 8, 8, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1};

inline bool countsExceedIndex() {
    for (int code = WhiteKnight; code <= BlackQueen; code++)
        if (popCount(placement.pieceBB[code]) > materialIndexLimit[code]) return true;
    return false;
}

}  // namespace board
