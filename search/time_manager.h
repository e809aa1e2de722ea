// The clock: the limits of a "go" command, the rule that stops the search
// between iterations, the test for playing a stored move without a search,
// and what "ponderhit" and "stop" decide.
#pragma once

#include "search/tt.h"

namespace search {

// After "go" has parsed its tokens into goLimits and set infiniteMode:
// the soft and hard limits for the side to move.
void computeLimits();

// Milliseconds since the search started (32-bit wrap-around arithmetic).
int elapsedMs();

// The between-iterations rule: true when the search must stop now.
bool stopRuleSaysStop(int elapsed);

// Whether the root's PV-hash entry (depth > 0) may be played at once.
bool instantAnswer(const PvTtEntry& entry);

// The own clock of the "CPUTime" option, at the end of every search; the
// second form takes the search's length instead of reading the clock.
void updateOwnClock();
void updateOwnClock(int elapsed);

// A new game: no limits, and the own clock unset until the next "go".
void resetClock();

// What "ponderhit" decides: the clock counts from now on, and the search
// stops at once when the time pondered already used up the move's share.
void onPonderhit();

}  // namespace search
