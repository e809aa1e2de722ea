// The move generators. Each writes list entries (the move in the low 16
// bits, its ordering score in the high 16 bits) from the given address on,
// ends the list with a 0 word and returns the address of that word.
//
// The moves are pseudo-legal: a pinned man may leave its line and an
// en-passant capture may expose the king; callers apply the legality tests
// of board/legality.h. The generators read the current record's
// evaluation by-products (attacks, kingBlockers), so eval::evaluate() must
// have run on it, and its captureTargets.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace board {

// Captures of captureTargets, en passant, and promotions: the queen always,
// the knight only where it would give check. Never rook or bishop.
template <Color Us>
std::uint32_t* genCaptures(std::uint32_t* list);

// Only for a side in check. captureTargets is all squares for every
// evasion, or some enemy men to keep only captures of them (promotions
// excepted). Queen promotions only.
template <Color Us>
std::uint32_t* genEvasions(std::uint32_t* list);

// Checking moves to squares outside captureTargets that hold no own man:
// discovered checks, then knight, pawn, diagonal and straight checks.
template <Color Us>
std::uint32_t* genQuietChecks(std::uint32_t* list);

// Moves to empty squares: castling, pawn pushes short of the last rank,
// knights, sliders, the king. Scored from the history counters when
// history is given, 0 otherwise.
template <Color Us>
std::uint32_t* genQuiets(std::uint32_t* list, const std::uint16_t (*history)[64]);

// The same moves in the same order, keeping only those whose gain
// ([mover][from * 64 + to]) is at least threshold, scored gain + 0x4000.
template <Color Us>
std::uint32_t* genGainQuiets(std::uint32_t* list, const std::int16_t (*gain)[4096], int threshold);

// The ordering score of a history counter: 256 x cutoffs / tries.
inline int historyScore(std::uint16_t counter) { return (counter & 0xFF00) / (counter & 0x00FF); }

}  // namespace board
