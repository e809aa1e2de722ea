// What the searches and the command handler share while a search runs: the
// abort point every stop returns to, and the clock of the running search.
#pragma once

#include <cstdint>

#include "platform/non_local_exit.h"

namespace search {

// Saved by the root of a search before it descends; a stop, the end of the
// time or a new command returns there, and that frame restores the root.
inline platform::JumpPoint rootAbort;

// The "PV Hash" option: with it off, exact PV-hash scores neither end a PV
// node early nor resume iterative deepening; the table is still written.
inline bool usePvHash = true;

inline std::uint32_t searchStart = 0;         // tick of the search's start
inline std::uint32_t hardLimit = 0xFFFFFFFF;  // ms of search after which the poll stops it

}  // namespace search
