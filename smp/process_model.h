// The engine's processes: the shared area and its split-point semaphores,
// the hash tables in shared memory, starting, restarting and ending the
// children, and removing every named object when the parent ends.
#pragma once

namespace smp {

// The parent creates the shared area and the 2,048 semaphores, a child
// opens them. False when the system refused; *error says why, and the
// engine then searches with one process.
bool openSharedArea(bool isParent, int sharedId, int processIndex, const char** error);

// The transposition table (search::ttCount entries) and the PV hash as
// named shared blocks: the parent creates them (recreateTt: the table
// anew), a child maps the parent's. False when the system refused.
bool mapSharedTables(bool isParent, bool recreateTt, const char** error);
// Back to private tables for a single process.
void unmapSharedTables();
bool tablesAreShared();

// Parent: children 1 .. count - 1; a child that cannot be started is
// reported through report(-errno) and left out.
void startChildren(int count, void (*report)(int error));
// Parent: waits (a bounded while) for the children to go idle, ends and
// reaps them, and resets every slot, split point and semaphore.
void endChildren();
// Parent: waits up to timeoutMs for every started child to show itself in
// its slot; one that dies or does not get ready in that time is ended and
// left out for good. Returns the processes that work, the parent included.
int settleChildren(int timeoutMs);
// Parent: whether every started child still runs.
bool childrenAlive();
int childCount();

// Removes every named object of this engine; safe inside a signal handler.
void removeOwnObjects();

// A child's life after start-up: it shows itself in its slot, then runs the
// work loop for ever.
[[noreturn]] void runChild();

}  // namespace smp
