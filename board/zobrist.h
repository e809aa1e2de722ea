// Zobrist keys from a fixed-seed generator, so every engine process draws
// the same keys without sharing them.
#pragma once

#include "board/types.h"

namespace board {

inline Key sideKey;             // present when Black is to move
inline Key epKeys[8];           // by file of the en-passant square
inline Key castleKeys[16];      // by the whole castling-rights value
inline Key pieceKeys[16][64];   // [0][0] is the base key of every full key

// The generator: four steps of a 64-bit linear congruential state per key,
// sixteen bits of each step.
Key nextRandom();

// Draws every key, in a fixed order, from the generator's initial state.
void buildKeys();

}  // namespace board
