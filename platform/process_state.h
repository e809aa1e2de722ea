// Whether a process of ours can run at all: one stopped by a signal, held
// by a debugger or frozen by its control group makes no progress however
// long we wait for it, and one whose end has begun never runs its own code
// again, though it may take a while to go.
#pragma once

namespace platform {

// True when pid is stopped (a stop signal), held by a tracer or frozen (a
// control group's freezer, as container managers freeze); false when it
// runs, waits, or cannot be read.
bool processIsStopped(int pid);

// True when pid has been killed or is exiting but has not been reaped yet
// (a process with large mappings takes a while to tear down, and a frozen
// one ends only once thawed); false when it runs or cannot be read.
bool processIsEnding(int pid);

}  // namespace platform
