// The parent's input poll inside a running search: commands that arrive
// while it searches ("stop", "quit", "isready", "ponderhit") act at once,
// the progress line goes out now and then, and the time limit ends it.
#pragma once

namespace shell {

// Handles every command waiting on the input, prints the pending progress
// line when it is due and leaves the search by abortSearch when it must
// stop. A quick poll (from the node counter) checks only the hard limit.
// Exits the program at "quit" or the end of input.
void pollInput(bool quick);

// Leaves the search for its root's abort point, the stop flag set.
[[noreturn]] void abortSearch();

// Makes the search's node counter call the quick poll; parent only.
void installInputPoll();

}  // namespace shell
