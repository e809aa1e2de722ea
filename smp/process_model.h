// The engine's processes: the shared area and its split-point semaphores,
// the hash tables in shared memory, the children the parent keeps running,
// and removing every named object when the parent ends.
#pragma once

namespace smp {

// The parent creates the shared area and the 2,048 semaphores, a child
// opens them. False when the system refused; *error says why, and the
// engine then searches with one process. A parent whose name is taken by
// another engine's objects is told so through nameTaken (pick another id).
// With semaphoresLater, the parent's semaphores are created on a thread of
// their own while its start-up goes on (nothing may use them, nor change
// the umask, meanwhile), and finishSharedArea waits for them: false when
// they failed, and then the area is gone again (the tables shared by then
// are the caller's to give back).
bool openSharedArea(bool isParent, int sharedId, int processIndex, const char** error,
                    bool* nameTaken = nullptr, bool semaphoresLater = false);
bool finishSharedArea(const char** error);

// The transposition table (search::ttCount entries) and the PV hash as
// named shared blocks: the parent creates them (recreateTt: the table
// anew), a child maps the parent's. False when the system refused.
bool mapSharedTables(bool isParent, bool recreateTt, const char** error);
// Back to private tables for a single process.
void unmapSharedTables();
bool tablesAreShared();

// The material table, the one constant table that takes long to build,
// for the children of the same executable: the parent publishes its own
// once built (where the system refuses, the children build theirs), a child
// copies it into its own; false when there is none to copy.
void publishMaterialTable();
bool adoptMaterialTable();

// Removes every named object of this engine; safe inside a signal handler.
void removeOwnObjects();

// Clears slot index: flags, split points, locks and semaphore counts, for
// a process that starts in it afresh.
void resetSlot(int index);
void resetAllSlots();

// A child's life after start-up: it shows itself in its slot, then runs the
// work loop for ever.
[[noreturn]] void runChild();

// ---- The parent's children.

// The name children are started under (the parent's own argv[0]).
void setProgramName(const char* name);

// Children 1 .. count - 1 are wanted from now on. Starts every one that is
// missing (never started, lost, or failed to start a second ago or more)
// and returns without waiting for them: each joins the search once it is
// ready. A start that fails is told through report, one line each.
void startMissingChildren(int count, void (*report)(const char* line));

// Waits up to timeoutMs for the children that are starting to show
// themselves in their slots, but not for one that does not run (stopped,
// frozen). None is ended for being slow: a child that lives is starting and
// joins once it is ready. What is true is told through report: a child that
// ended before it was ready (tried again a second later at the earliest),
// and once per start, those still starting. Returns the processes that
// work now, the parent included.
int settleChildren(int timeoutMs, void (*report)(const char* line));

// Reaps the children that have ended (killed, crashed): what they held in
// the shared area is reclaimed, and they are missing until the next start.
// With ending, also those whose end has only begun (a process takes a
// while to tear down, one killed while frozen for as long as it is frozen),
// which looks closer at each child. Returns how many were found.
int reapLostChildren(bool ending = false);
// Only reaps those ended earlier whose end a bounded wait did not see.
void reapEndedChildren();

// During a search: a child that is stopped (a signal, a debugger) while it
// holds a split-point lock or works on an entry is ended and reclaimed,
// since everyone who needs that lock would wait for it and its work would
// never end. Looks at most every few milliseconds.
void endStalledChildren();

// Ends every child at once and resets every slot ("quit", a restart).
void endChildren();
// Ends the children from index first on and resets their slots; the others
// keep running (a lower "Threads").
void endChildrenFrom(int first);
// Only sends every child its end, without waiting ("quit": the kernel takes
// them down while the parent removes its objects; endChildren reaps them).
void killChildren();

// The parent's input and clock poll, called while it waits for a lock
// during a search; installed by the shell. It may leave by a jump.
inline void (*parentWaitPoll)() = nullptr;

}  // namespace smp
