// A call into code that reads files the engine did not write (a damaged
// table file can send it past the end of its mapping or into an assertion):
// a fault inside it ends the call, not the process.
#pragma once

namespace platform {

// Runs call(context) and returns true, or false when it faulted (a bad
// memory access, a bus error on a truncated mapping, an abort). A fault
// outside such a call is handled as it would be without the guard. Not
// re-entrant; one thread.
bool runGuarded(void (*call)(void*), void* context);

}  // namespace platform
