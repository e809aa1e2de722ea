// What the searches and the command handler share: the abort point every
// stop returns to, the state of the running search, its clock, and the
// options the search reads.
//
// Who writes what, and what a new game does to it:
// - SearchControl and SearchTiming's limits belong to the run of a search
//   (search_run.cpp): it sets them at the start and clears them at the end;
//   the command handler only asks a running search to stop. A new game
//   clears them, and the own clock of "CPUTime" with them.
// - SearchOptions are the UCI settings; "setoption" writes them, and a new
//   game keeps them.
#pragma once

#include <cstdint>

#include "platform/non_local_exit.h"

namespace search {

// Saved by the run of a search before it descends; a stop, the end of the
// time or a new command returns there, and that frame restores the root.
inline platform::JumpPoint rootAbort;

// What a run searches for: a GUI's "go", one position of "bench" (no
// input read, no report, one process) or one position of "epd".
enum class SearchMode : std::uint8_t { Go, Bench, Epd };

struct SearchControl {
    bool searching = false;      // a search is running
    bool stopRequested = false;  // the running search must stop at its next poll
    // The stop came from an option change, not from a request for the
    // answer: an infinite search keeps its move for "stop".
    bool optionStop = false;
    // "stop" came: a search that waits to be asked for its answer has been.
    bool answerAsked = false;
    bool infiniteMode = false;   // no clock stops the search
    SearchMode mode = SearchMode::Go;
    int multiPv = 1;             // lines this search ranks: the option's value, 1 under a clock
    bool limitedStrength = false;  // "UCI_LimitStrength": a node budget and a drawn move
};

inline SearchControl control;

struct SearchOptions {
    int multiPv = 1;             // "MultiPV": principal variations to report
    bool ponderOption = false;   // "Ponder": longer soft limits
    bool cpuTimeOption = false;  // hidden "CPUTime": the engine's own clock
    // "Move Overhead": ms of each move lost outside the engine (a network,
    // a slow interface), taken off the clock before its limits are set.
    int moveOverhead = 10;
    // "UCI_LimitStrength" and "UCI_Elo": play at about that rating, by a
    // node budget and a seeded choice among the best lines.
    bool limitStrength = false;
    int elo = 1350;
    // "PV Hash": with it off, exact PV-hash scores neither end a PV node
    // early nor resume iterative deepening; the table is still written.
    bool usePvHash = true;
    bool inputIsConsole = false;  // a person types: more progress lines
};

inline SearchOptions options;

// The own clock of the hidden "CPUTime" option before its first "go".
constexpr int OwnClockUnset = 0x1FFFFFFF;

struct SearchTiming {
    std::uint32_t start = 0;     // tick of the search's start
    // Ms of search after which the poll stops it; signed, like the elapsed
    // time it is compared with.
    int hardLimit = 0x7FFFFFFF;
    // Ms after which the between-iterations rule stops the search.
    int softLimit = 0;
    // The own clock of "CPUTime", in ms: set at the first "go" to a tenth
    // of the side's clock, then run down by each search.
    int ownClock = OwnClockUnset;
    int ownIncrement = 0;
};

inline SearchTiming timing;

}  // namespace search
