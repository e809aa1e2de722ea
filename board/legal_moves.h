// Every legal move of the current position, underpromotions included: for
// perft, for checking moves that arrive as text, and for the root. Built
// on the engine's own generators and legality tests, so eval::evaluate()
// must have run on the current record first.
#pragma once

#include "board/position.h"

namespace board {

// More than any position has, underpromotions included.
constexpr int MaxLegalMoves = 256;

template <Color Us>
int legalMoves(Move* out);
int legalMovesForTurn(Move* out);

// Whether move is one of the legal moves (same code, kind bits included).
bool isLegalMove(Move move);

}  // namespace board
