// Slider attacks by magic multiplication into one shared table: bishop
// blocks first, rook blocks after them, each square's block as small as its
// relevant occupancy allows.
#pragma once

#include "board/tables.h"

namespace board {

constexpr int SliderTableSize = 107648;

extern const Bitboard bishopMagic[64];
extern const Bitboard rookMagic[64];

inline int bishopShift[64], rookShift[64];
inline int bishopOffset[64], rookOffset[64];
// Defined once (as the pawn table is) to stay out of the program's file.
extern Bitboard sliderTable[SliderTableSize];

inline Bitboard bishopAttacks(Square s, Bitboard occupied) {
    return sliderTable[bishopOffset[s] +
                       int(((occupied & bishopMask[s]) * bishopMagic[s]) >> bishopShift[s])];
}

inline Bitboard rookAttacks(Square s, Bitboard occupied) {
    return sliderTable[rookOffset[s] +
                       int(((occupied & rookMask[s]) * rookMagic[s]) >> rookShift[s])];
}

inline Bitboard queenAttacks(Square s, Bitboard occupied) {
    return bishopAttacks(s, occupied) | rookAttacks(s, occupied);
}

// Attacks of a slider walked ray by ray; the reference the table is filled from.
Bitboard slidingAttacksByWalk(Square s, Bitboard occupied, bool diagonal);

// Needs the masks of buildLineTables().
void buildSliderTable();

}  // namespace board
