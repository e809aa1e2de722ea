#include "platform/process_state.h"

namespace platform {

// Windows keeps no stopped state for a whole process that a caller could
// read without a debugger's rights: a holder that makes no progress is
// found by the stall rule instead.
bool processIsStopped(int) { return false; }

// A process whose end has begun is signalled as soon as it has gone; one
// still tearing down is reaped later by the callers' own wait.
bool processIsEnding(int) { return false; }

}  // namespace platform
