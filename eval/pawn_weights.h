// The weights of the pawn structure. Rows are indexed 0..7 by a
// rank counted from the side's own back rank (0 = no pawn for the shelter
// and storm rows). The passed, candidate and connected rows are packed
// (middlegame, endgame) pairs; the shelter, storm and king-distance rows are
// plain numbers.
#pragma once

#include <cstdint>

#include "eval/packed_score.h"

namespace eval {

// Shelter: rank of the own pawn nearest the own back rank on each of the
// king's three files (edge side, middle, centre side).
constexpr int shelterEdge[8] = {30, 0, 5, 15, 20, 25, 25, 25};
constexpr int shelterMiddle[8] = {55, 0, 15, 40, 50, 55, 55, 55};
constexpr int shelterCentre[8] = {30, 0, 10, 20, 25, 30, 30, 30};

// Storm: rank (from the king's side) of the nearest enemy pawn on the file.
constexpr int stormEdge[8] = {5, 0, 35, 15, 5, 0, 0, 0};
constexpr int stormMiddle[8] = {10, 0, 50, 20, 10, 0, 0, 0};
constexpr int stormCentre[8] = {10, 0, 50, 20, 10, 0, 0, 0};

// [distance of the king's file from the nearer edge][rank of the shelter
// pawn on the king's centre diagonal, 0 = none].
constexpr int diagonalShelter[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10},
    {8, 0, 2, 4, 6, 7, 8, 8},
    {6, 0, 2, 3, 4, 5, 6, 6},
    {4, 0, 1, 2, 3, 4, 4, 4},
};

constexpr PackedScore passedBase[8] = {pack(0, 0),   pack(0, 0),   pack(0, 0),   pack(10, 10),
                                       pack(20, 25), pack(40, 50), pack(60, 75), pack(0, 0)};
constexpr PackedScore passedDefended[8] = {pack(0, 0),  pack(0, 0),   pack(0, 0),   pack(0, 0),
                                           pack(5, 10), pack(10, 15), pack(15, 25), pack(0, 0)};
constexpr PackedScore passedOutside[8] = {pack(0, 0), pack(0, 0),  pack(0, 0),   pack(0, 0),
                                          pack(2, 5), pack(5, 10), pack(10, 20), pack(0, 0)};
constexpr PackedScore passedConnected[8] = {pack(0, 0),  pack(0, 0),   pack(0, 0),   pack(0, 0),
                                            pack(5, 10), pack(10, 15), pack(20, 30), pack(0, 0)};

// Plain numbers: endgame weight per unit of king distance to the stop square.
constexpr int passedOwnKing[8] = {0, 0, 0, 1, 2, 3, 5, 0};
constexpr int passedEnemyKing[8] = {0, 0, 0, 2, 4, 6, 10, 0};

constexpr PackedScore candidateBonus[8] = {pack(0, 0),   pack(0, 0),   pack(0, 0), pack(5, 5),
                                           pack(10, 12), pack(20, 25), pack(0, 0), pack(0, 0)};

// By square: the colour-complex weight of a pawn standing there.
// clang-format off
constexpr std::uint8_t pawnSquareWeight[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 2, 2, 2, 2, 1, 1,
    1, 2, 3, 3, 3, 3, 2, 1,
    1, 2, 3, 5, 5, 3, 2, 1,
    1, 2, 3, 5, 5, 3, 2, 1,
    1, 2, 3, 3, 3, 3, 2, 1,
    1, 1, 2, 2, 2, 2, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

}  // namespace eval
