// Moves in coordinate notation ("e2e4", "e7e8q", castling as the king's move).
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
