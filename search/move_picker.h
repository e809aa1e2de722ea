// The staged move picker: hands out the moves of the current node one at a
// time and generates each class only when the earlier ones are used up.
// All of its state lives in the current record (pickerStage, quietStart,
// nextMove, moves), so every ply has its own and a search may recurse
// between two calls. The moves are pseudo-legal: apart from evasions the
// caller still applies the legality tests of board/legality.h.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace search {

// The values of pickerStage. A search starts a node at GenerateCaptures,
// GenerateEvasions (in check) or GenerateFutileCaptures, with pruneFlags clear.
enum PickerStage : std::uint8_t {
    GenerateCaptures = 0,
    GoodCaptures = 1,
    FirstKiller = 2,
    SecondKiller = 3,
    GenerateQuiets = 4,
    QuietMoves = 5,
    PrepareLosingCaptures = 6,
    LosingCaptures = 7,
    GenerateEvasions = 8,
    Evasions = 9,
    GenerateFutileCaptures = 10,
    FutileCaptures = 11,
    GenerateChecks = 12,
    QuietChecks = 13,
};

// pruneFlags bit 0: the quiet stage hands out its moves in list order.
constexpr std::uint8_t skipQuietSorting = 1;
// Search flag: a cutoff leaves the killers as they are.
constexpr int keepKillers = 0x1000000;

// The remaining entry of pos's list from nextMove on with the greatest score
// (the earliest generated among equals), swapped to nextMove, which moves
// past it; 0 when the list is used up.
std::uint32_t selectBest(board::PositionState& pos);

// In check the quiet evasions go behind every capture (whose scores are
// far above 256): by history, with the killers just below its top score.
void rescoreQuietEvasions(board::PositionState& pos);

// The next move of the current node, 0 when there are no more.
template <board::Color Us>
board::Move pickMove();

// After a quiet move cut the node: killers (unless flags has keepKillers)
// and the move's history. countEarlierTries (the node did not split and
// the move is not the hash move) adds a try to every quiet move handed out
// or passed over before it, when the cutoff came from the quiet stage.
void updateQuietCutoff(board::Move move, int flags, bool countEarlierTries);

}  // namespace search
