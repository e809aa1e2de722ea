// Table names ("KQvKR": a side's king and its men, queens first, then the
// other side's) and positions: the name of the board's material, and a
// position of a named material for opening its table.
#pragma once

namespace tb {

// The current position's material as a table name, with White's men first
// and with Black's; the tables hold it under one of the two.
void materialNames(char (&whiteFirst)[16], char (&blackFirst)[16]);

// Sets up a position of the named material, White to move: the white king
// on a1, the black one on h8, the other men where they attack neither king.
// False for a name it cannot place.
bool setUpMaterial(const char* name);

}  // namespace tb
