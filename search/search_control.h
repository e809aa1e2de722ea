// What the searches and the command handler share while a search runs: the
// abort point every stop returns to, and the clock of the running search.
#pragma once

#include <cstdint>

#include "platform/non_local_exit.h"

namespace search {

// Saved by the root of a search before it descends; a stop, the end of the
// time or a new command returns there, and that frame restores the root.
inline platform::JumpPoint rootAbort;

// The flags and options the command handler and the search share.
struct SearchControl {
    bool searching = false;      // a "go" search is running
    bool stopRequested = false;  // the running search must stop at its next poll
    bool infiniteMode = false;   // no clock stops the search
    int multiPv = 1;             // principal variations to report
    bool ponderOption = false;   // "Ponder": longer soft limits
    bool cpuTimeOption = false;  // hidden "CPUTime": the engine's own clock
    // "PV Hash": with it off, exact PV-hash scores neither end a PV node
    // early nor resume iterative deepening; the table is still written.
    bool usePvHash = true;
    bool inputIsConsole = false;  // a person types: more progress lines
};

inline SearchControl control;

inline std::uint32_t searchStart = 0;  // tick of the search's start
// Ms of search after which the poll stops it; signed, like the elapsed time
// it is compared with. "go" sets it; the first value means none.
inline int hardLimit = 0x7FFFFFFF;

}  // namespace search
