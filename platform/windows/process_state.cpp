#include "platform/process_state.h"

namespace platform {

// Windows keeps no stopped state for a whole process that a caller could
// read without a debugger's rights: a holder that makes no progress is
// found by the stall rule instead.
bool processIsStopped(int) { return false; }

}  // namespace platform
