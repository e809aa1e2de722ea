// How the Windows side starts a process of its own, for the two kinds it
// starts: the search's children and the copies that vet table files.
#pragma once

#include <windows.h>

namespace platform {

// Puts the engine in a job that ends every process it starts when the
// engine ends, once; nothing where the system refuses.
void joinJob();

// Starts path with argv on the given standard handles, which must be
// inheritable and are the only handles the child gets (error may be
// output). The pid, and the process handle in *process, or a negated
// errno value.
int spawnWithHandles(const char* path, const char* const* argv, HANDLE input, HANDLE output, HANDLE error,
                     HANDLE* process);

// The null device, inheritable.
HANDLE openNullDevice(bool forWriting);

}  // namespace platform
