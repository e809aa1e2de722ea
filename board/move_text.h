// Moves in coordinate notation ("e2e4", "e7e8q"). Castling is the king's
// two-file step ("e1g1"), or the king taking its own rook ("e1h1") with
// Fischer random chess on and wherever the step would not say it.
#pragma once

#include "board/types.h"

namespace board {

// Four coordinate characters, an optional promotion letter, a zero.
using MoveText = char[6];

// Converts text (at least four coordinate characters, checked by the
// caller; a fifth character is the promotion letter) into a Move in the
// current position: castling and en passant are recognised from the men
// on the board, the bishop promotion kind from the colour of the square.
Move textToMove(const char* text);

void moveToText(Move move, MoveText out);

// Whether text starts with a file letter and a rank digit twice over.
bool isCoordinateText(const char* text);

}  // namespace board
