// Split points: a deep scout node shares its remaining moves with the other
// engine processes through its record in the shared area. The owner lists
// the moves under the record's lock, then works through them while child
// processes take moves from the same list; a cutoff found anywhere closes
// the split point and stops everyone else on it.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "platform/named_semaphore.h"
#include "platform/non_local_exit.h"
#include "search/child_search.h"
#include "search/node_snapshot.h"
#include "smp/shared_layout.h"
#include "smp/split_lock.h"

namespace smp {

// This process's view of the parallel search; all zero with one process.
struct ParallelState {
    SharedArea* area = nullptr;  // the mapped shared area, or none
    int processIndex = 0;
    int processCount = 1;        // processes this one counts on (its start-up value in a child)
    int sharedId = 0;            // the id in the names of the shared objects
    TablebaseShare* tablebases = nullptr;  // the table settings and hits block, or none
};

inline ParallelState parallel;

// Process-local parts of the split points: this process's semaphore handle
// of every split point of every slot, and its own saved resume contexts.
inline platform::Semaphore semaphores[MaxProcesses][SplitPointsPerProcess];
inline platform::JumpPoint resumePoints[SplitPointsPerProcess];
// A child's abort point, saved by the child loop before it searches.
inline platform::JumpPoint childAbort;

inline bool splittingEnabled() { return parallel.area != nullptr && parallel.processCount > 1; }

inline ProcessSlot& slotOf(int index) { return parallel.area->slots[index]; }

// The node a split point holds, as the search saves and restores it.
inline search::NodeSnapshotView snapshotOf(SplitPoint& sp) {
    return {sp.position, sp.board, sp.history, &sp.historyTop, &sp.date, sp.savedKillers,
            sp.castling};
}
inline ProcessSlot& ownSlot() { return slotOf(parallel.processIndex); }

// A listed move searched as any child of a null-window node is; the first
// search of a listed move never skips the null move.
template <board::Color Us>
int searchListed(const SplitEntry& e, int beta) {
    const search::MovePlan plan{e.extFlags >> search::ExtensionShift, e.searchDepth, e.fullDepth};
    return search::searchChild<Us>(board::Move(e.move), beta, plan, search::SkipNull);
}

// The owner at ply k: opens its split point k, lock held until searchSplit.
void openSplit(int beta, int depth, int singularExt);
void addSplitMove(board::Move move, int stage, int searchDepth, int fullDepth, int extFlags);

struct SplitResult {
    board::Move move;  // 0: no entry reached beta
    int value;
};

// Works through the listed moves with whoever joins; the lock is given up.
template <board::Color Us>
SplitResult searchSplit();

// Closes split point point of slot slot and tells every worker on it but
// its owner to abort. It never waits: without the lock held (lockHeld) it
// takes it only if it is free, else closes without it (see takeEntry).
// What a worker still writes into a closed split point is dropped, and the
// owner can open the ply again only once it has the lock.
void closeSplit(int slot, int point, bool lockHeld);
// Closes a split point of this process.
void stopSplit(int point, bool lockHeld);

// A worker that holds sp's lock and found entry open marks it taken by this
// process; false when sp was closed meanwhile by a close without the lock:
// the worker then leaves the entry alone.
bool takeEntry(SplitPoint& sp, int entry);
// Every own split point from the given ply on.
void stopSplitsFrom(int point);

// Abort and cutoff bits of this process; may leave by a jump.
void pollSignals();

void setSignal(int slot, std::int32_t bit);
// Atomic fetch-and-clear of a signal bit; true when it was set.
bool takeSignal(std::int32_t bit);

// One cycle of a child process: find a split-point move, search it, report.
void childLoopCycle();

// The parent's slot is active from "go" to the end of its search.
void setOwnActive(bool active);

}  // namespace smp
