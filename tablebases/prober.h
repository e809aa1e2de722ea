// The calls into the system's Syzygy prober, for the current position. Each
// but the vetting's runs under the fault guard: a damaged file that sends
// the prober astray ends the call, not the process. The only file that
// knows the prober's own types; built without it, every call fails.
#pragma once

#include "board/types.h"
#include "tablebases/tablebases.h"

namespace tb::prober {

// Loads the tables of path in place of what the prober had ("" frees
// them); false when it failed or faulted, and nothing is loaded then.
bool init(const char* path);
// Men of the largest table loaded.
int largestLoaded();

enum class Answer { Known, Unknown, Faulted };

// The WDL table's outcome, as at a fifty-move count of 0 (the WDL table
// knows nothing of the count).
Answer wdl(Outcome& outcome);
// The outcome with the fifty-move count counted, and the distance to the
// next zeroing move in plies (as a count, without a sign): needs the DTZ
// table unless the position is a draw.
bool wdlAndDtz(Outcome& outcome, int& dtz);

// The prober's rank of each of the count moves (by DTZ, else by WDL): the
// higher the better; at 900 or above a win within the fifty-move rule
// (without the rule, above 0). False when the probe failed or a move is
// missing from its list.
bool rankRoot(bool byDtz, bool repeated, bool rule50, const board::Move* moves, int count, int* rank);

// Opens the current position's table of the given kind, without the guard:
// for the copy of the process that vets the tables.
void openUnguarded(bool dtz);

}  // namespace tb::prober
