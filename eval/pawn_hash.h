// The pawn hash: per process, indexed by the low 20 bits of the pawn key.
// Make move prefetches the entry of a child's new pawn key.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "platform/prefetch.h"

namespace eval {

struct PawnEntry {
    board::Key key;
    std::int32_t whiteShelter;
    std::int32_t blackShelter;
    std::uint8_t whiteLightPawns;
    std::uint8_t blackLightPawns;
    std::uint8_t whiteDarkPawns;
    std::uint8_t blackDarkPawns;
    std::uint8_t whitePasserFiles;
    std::uint8_t blackPasserFiles;
    std::uint8_t whiteDrawFactor;
    std::uint8_t blackDrawFactor;
    std::int32_t score;
    std::uint32_t padding;
};
static_assert(sizeof(PawnEntry) == 32);

constexpr std::uint32_t PawnHashSize = 1u << 20;

// Zero-initialised static storage: pages are only touched when used. Not
// an inline variable: Windows builds put those in the program's file.
extern PawnEntry pawnHash[PawnHashSize];

inline PawnEntry* pawnEntryOf(board::Key pawnKey) { return &pawnHash[pawnKey & (PawnHashSize - 1)]; }

inline void prefetchPawnEntry(board::Key pawnKey) { platform::prefetch(pawnEntryOf(pawnKey)); }

}  // namespace eval
