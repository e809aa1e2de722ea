// Child processes of the engine: starting copies of our own executable,
// the child's side of the bond to its parent, ending and reaping children,
// and the clean-up that must run however the parent ends.
//
// Pids are plain ints; every function that fails with an errno reports it
// negated, so that a caller can print it without the system headers.
#pragma once

namespace platform {

// Starts path (an absolute path, not searched for) with argv (terminated by
// nullptr; argv[0] is what the child sees as its name) and our environment.
// Standard input reads /dev/null, standard output and error write to it:
// nothing a child does can reach the UCI stream, and a child that tries to
// read input sees its end at once. No other descriptor of ours is passed on.
// Returns the child's pid, or -errno when it could not be started.
int spawnProcess(const char* path, const char* const* argv);

// Starts a copy of this very executable as
// "<programName> child <sharedId> <index>", the way spawnProcess starts a
// program: the running program itself, even after its file was removed or
// replaced on disk (a rebuild), not whatever its path names now.
// programName is our own argv[0], so that the child shows the same command
// line; "zorv" when it is null or empty. Call it from the main thread: the
// kernel's death signal for the child (see becomeChild) follows the thread
// that started it, not the whole process.
int startChildProcess(const char* programName, int sharedId, int index);

// The resolved path of our executable, or nullptr when it cannot be read;
// read once, on the first call.
const char* ownExecutablePath();

// For a child, at once at start-up: asks the kernel to kill us when our
// parent dies and returns our parent's pid as it is after that request, or
// -1 when the request failed. A parent that died before has already handed
// us to another process and the death signal will never come: the caller
// compares the pid with the one its parent left in the shared area and
// exits when they differ. The child also takes its parent's process name
// in place of the "exe" it was started as, for ps and pgrep. Its priority
// stays the ordinary one: on a busy machine a start at the lowest would take
// seconds.
int becomeChild();

// Drops the calling process to the lowest ordinary priority, once a child
// is ready: it yields to the parent but still gets its turn while it holds
// something the parent waits for.
void lowerOwnPriority();

// Kills and reaps a child of ours. Only a pid that is still our own child is
// touched (an unreaped child cannot have its pid reused, so a stale pid is
// harmless); pids <= 0 are ignored, as they would name whole groups. The
// wait is bounded by timeoutMs (a process in a frozen control group ends
// only once thawed): false when the child was killed but not yet reaped;
// it is then kept for reapEndedChildren.
bool endChildProcess(int pid, int timeoutMs = 1000);

// Reaps the children a bounded wait above killed but did not see end, once
// they have; never blocks.
void reapEndedChildren();

// Sends the kill alone, to a child of ours that still runs (the same care
// as above); true when it was sent and the child still needs reaping.
bool killChildProcess(int pid);

// The same for several children at once: all are killed first, then all
// reaped, so that the kernel tears them down side by side. Zero entries
// are skipped.
bool endChildProcesses(const int* pids, int count, int timeoutMs = 1000);

// True while the child runs; a child that has ended is reaped and reported
// false, as is any pid that is not (or no longer) our child.
bool childProcessAlive(int pid);

int ownProcessId();
int parentProcessId();

// On SIGTERM, SIGINT or SIGHUP, runs cleanup once and then ends with that
// signal's default action, so the exit status still says what happened. A
// signal we were started ignoring stays ignored. cleanup runs inside a
// signal handler: it may only make async-signal-safe calls (unlink, kill).
void onTerminationSignals(void (*cleanup)());

// Runs cleanup when the program exits normally (exit or return from main).
void atNormalExit(void (*cleanup)());

}  // namespace platform
