// Whether a process of ours can run at all: one stopped by a signal or held
// by a debugger makes no progress however long we wait for it.
#pragma once

namespace platform {

// True when pid is stopped (a stop signal) or held by a tracer; false when
// it runs, waits, or cannot be read.
bool processIsStopped(int pid);

}  // namespace platform
