// The static exchange test: whether the exchange a move starts on its
// destination is expected to leave the side to move at least a margin.
// Reads the record's attacks and kingBlockers (eval::evaluate() must have
// run on it); changes nothing.
#pragma once

#include "board/types.h"

namespace board {

// Only the exchange uses these values.
constexpr int pieceValue[16] = {0,   0,   90,  90,  325, 325, 325,   325,
                                325, 325, 510, 510, 975, 975, 30000, 30000};

template <Color Us>
bool exchangeOk(Move move, int margin);

}  // namespace board
