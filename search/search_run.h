// One search from its start to its answer, whatever asked for it: a GUI's
// "go", a position of "bench" or a position of "epd". The run alone sets
// and clears the running state, the clock, the limits and the process's
// busy mark, owns the root's abort point and keeps the move an infinite
// search holds back until "stop".
#pragma once

#include <cstdint>

#include "search/limits.h"
#include "search/search_control.h"

namespace search {

struct SearchRequest {
    SearchMode mode = SearchMode::Go;
    GoLimits limits;       // the "go" tokens
    bool infinite = true;  // no clock: "infinite", "ponder", or no clock token
};

struct SearchOutcome {
    bool stopped = false;  // a stop ended it (the clock, a command), not its depth
    int depthPlies = 0;    // the depth of the iteration that was running or last done
    std::uint64_t nodes = 0;
};

// The search of the current position. A "go" answers through the report
// sink, at its end or, when it holds its move, at "stop" or "ponderhit".
SearchOutcome run(const SearchRequest& request);

// "go depth N" as a maximum depth in half-plies: N is clamped to 1..63,
// and 63 (2 * 63 + 2 = 128) searches on until "stop" as a plain "go" does.
int maxDepthFor(int plies);

// "stop": the running search ends at its next poll; a held move is printed.
void stop();
// "ponderhit": the clock starts to count; the search stops at once when
// the time rules say so, and a held move is printed.
void ponderhit();
// An option change that ends the running search ("MultiPV"): the answer
// comes as from a stop, except that an infinite search holds it.
void optionStop();

// From inside the running search, at a poll: back to the root's abort
// point, the search stopped for its answer.
[[noreturn]] void abortToRoot();

// The running search has no clock, depth or node budget: only a command ends it.
bool endsOnlyByCommand();
// The running search has a clock, a depth below 63 or a node budget: it
// ends in a bounded time (a mate to find alone is no such bound).
bool boundedByLimits();

bool isRunning();
// A search ended by itself in infinite or ponder mode and its answer waits.
bool holdsMove();
// A "position", "go" or new game: the held move belongs to a board that is
// no longer there, and nothing is printed for it.
void dropHeldMove();
// A search runs or holds its move: a reset must wait.
inline bool busy() { return isRunning() || holdsMove(); }

// The search's part of a new game: the running state, the limits, the root
// results and the own clock cleared; options, tables and statistics are
// the caller's.
void resetForNewGame();

}  // namespace search
