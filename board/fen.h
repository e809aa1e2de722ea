// Setting up a position from FEN, and writing the current one back.
#pragma once

#include <string>

#include "board/types.h"

namespace board {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Replaces the position: the placement, record 0 (keys, material index,
// piece-square sum, slider attacks) and the key history.
// Text that does not describe a position the engine can play from is
// refused: the position stays as it was and error says why. A missing or
// malformed half-move clock reads as 0, one past 255 as 255. Castling
// rights the placement does not bear out are dropped, and notes (when
// given) says which and why.
bool setupFromFen(const char* text, const char** error, std::string* notes = nullptr);

// The full-move number field of a FEN, 1 when absent or not a number.
int fenFullMoveNumber(const char* text);

// The current position as FEN; the half-move field is the record's
// half-move clock (at most 255).
std::string exportFen(int fullMoveNumber = 1);

// Character to piece code (bishops as light-square codes), 0 otherwise.
inline int fenPieceCode[256];
void buildFenTable();

}  // namespace board
