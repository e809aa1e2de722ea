#include "smp/split_point.h"

#include <atomic>
#include <cstring>

#include "board/make_move.h"
#include "board/position.h"
#include "platform/futex.h"
#include "search/search_control.h"
#include "search/search_flags.h"
#include "search/search_run.h"
#include "search/searches.h"
#include "search/tt.h"

namespace smp {

using namespace board;

namespace {

using Ref = std::atomic_ref<std::int32_t>;

inline std::int32_t load(std::int32_t& field) { return Ref(field).load(std::memory_order_relaxed); }
inline void store(std::int32_t& field, std::int32_t value) { Ref(field).store(value, std::memory_order_relaxed); }

// Tells every process but the owner still working on an entry of sp to
// abort. The marks are read in the order of the close (see closeSplit).
void abortOtherWorkers(SplitPoint& sp, int owner) {
    const int count = load(sp.moveCount);
    for (int j = 0; j < count && j < SplitEntriesPerPoint; j++) {
        SplitEntry& e = sp.entries[j];
        if (!Ref(e.taken).load(std::memory_order_seq_cst) || load(e.done)) continue;
        const int taker = load(e.taker);
        if (taker != owner && taker >= 0 && taker < MaxProcesses) setSignal(taker, AbortSignal);
    }
}

// The lock of an own split point. Only a child can fail to get it (the
// holder does not run): it leaves its work as on an abort.
void lockOwn(int point) {
    if (!lockSplit(parallel.processIndex, point)) platform::jumpTo(childAbort);
}

SplitResult cutoffAt(SplitPoint& sp, int point, int j) {
    closeSplit(parallel.processIndex, point, true);
    unlockSplit(parallel.processIndex, point);
    return {Move(sp.entries[j].move), sp.entries[j].value};
}

// The owner searches entry j itself, without the lock; true on a cutoff.
template <Color Us>
bool searchEntry(SplitPoint& sp, int point, int j) {
    const SplitEntry e = sp.entries[j];
    const int beta = sp.beta;
    unlockSplit(parallel.processIndex, point);
    const int v = searchListed<Us>(e, beta);
    lockOwn(point);
    sp.entries[j].value = v;
    Ref(sp.entries[j].done).store(1, std::memory_order_release);
    return v >= beta;
}

}  // namespace

void setSignal(int slot, std::int32_t bit) {
    Ref(slotOf(slot).signals).fetch_or(bit, std::memory_order_acq_rel);
}

// A plain load first: the bits are almost never set, and a locked
// instruction every sixteen nodes would cost every process its share.
bool takeSignal(std::int32_t bit) {
    Ref signals(ownSlot().signals);
    if (!(signals.load(std::memory_order_relaxed) & bit)) return false;
    return signals.fetch_and(~bit, std::memory_order_acq_rel) & bit;
}

void setOwnActive(bool active) {
    if (!parallel.area) return;
    Ref(ownSlot().active).exchange(active ? 1 : 0, std::memory_order_acq_rel);
    // The children wait on the parent's flag while it is idle.
    if (active && parallel.processIndex == 0) platform::wakeAll(&ownSlot().active);
}

void openSplit(int beta, int depth, int singularExt) {
    const int point = ply();
    SplitPoint& sp = ownSlot().splitPoints[point];
    lockOwn(point);
    // Every field the other processes' scans read without the lock is
    // written through atomics; each entry is written whole when it is added.
    store(sp.active, 0);
    store(sp.finished, 0);
    store(sp.cutoffMove, 0);
    store(sp.current, 0);
    store(sp.moveCount, 0);
    sp.joined = 0;
    search::saveNodeSnapshot(snapshotOf(sp));
    sp.alpha = beta - 1;
    sp.beta = beta;
    store(sp.depth, depth);
    store(sp.singularExt, singularExt);
}

void addSplitMove(Move move, int stage, int searchDepth, int fullDepth, int extFlags) {
    SplitPoint& sp = ownSlot().splitPoints[ply()];
    const int k = sp.moveCount;
    SplitEntry& e = sp.entries[k];
    e.move = move;
    e.stage = stage;
    e.searchDepth = searchDepth;
    e.fullDepth = fullDepth;
    e.extFlags = extFlags;
    store(e.taken, 0);
    e.taker = 0;
    e.done = 0;
    e.value = 0;
    store(sp.moveCount, k + 1);
}

template <Color Us>
SplitResult searchSplit() {
    const int point = ply();
    SplitPoint& sp = ownSlot().splitPoints[point];
    sp.entries[sp.moveCount].move = 0;
    store(sp.active, 1);
    if (ZORV_MARK_JUMP_POINT(resumePoints[point]) != 0) {
        // A child reached beta while this process searched deeper: back to
        // the node as it was when it split (point and sp were set before the
        // jump point and never changed, so they survive it). No lock is held.
        search::restoreNodeSnapshot(snapshotOf(sp), point);
        const Move move = Move(load(sp.cutoffMove));
        stopSplitsFrom(point);
        return {move, sp.beta};
    }
    const int me = parallel.processIndex;
    for (int j = 0; j < sp.moveCount; j++) {
        store(sp.current, j);
        SplitEntry& e = sp.entries[j];
        if (e.done) {
            if (e.value >= sp.beta) return cutoffAt(sp, point, j);
            continue;
        }
        if (e.taken) continue;
        e.taker = me;
        Ref(e.taken).store(1, std::memory_order_release);
        if (searchEntry<Us>(sp, point, j)) return cutoffAt(sp, point, j);
    }
    for (int j = 0; j < sp.moveCount; j++) {
        SplitEntry& e = sp.entries[j];
        if (e.done) {
            if (e.value >= sp.beta) return cutoffAt(sp, point, j);
            continue;
        }
        // Still at work in another process (or lost with it): taken over here.
        if (e.taker != me) setSignal(e.taker, AbortSignal);
        e.taker = me;
        if (searchEntry<Us>(sp, point, j)) return cutoffAt(sp, point, j);
    }
    stopSplit(point, true);
    unlockSplit(me, point);
    return {0, 0};
}

template SplitResult searchSplit<White>();
template SplitResult searchSplit<Black>();

bool takeEntry(SplitPoint& sp, int entry) {
    sp.entries[entry].taker = parallel.processIndex;
    Ref(sp.entries[entry].taken).store(1, std::memory_order_seq_cst);
    return !Ref(sp.finished).load(std::memory_order_seq_cst);
}

void closeSplit(int slot, int point, bool lockHeld) {
    SplitPoint& sp = slotOf(slot).splitPoints[point];
    // The lock only if it is free now: its holder may not run, and a close
    // waits for nobody. A lock this process left held by a jump is its own.
    const bool locked = !lockHeld && (tryLockSplit(slot, point) || lockHolder(sp) == parallel.processIndex);
    const bool open = load(sp.active) && !load(sp.finished);
    // Published before the marks are read, as a taker marks its entry
    // before it reads this again: either the close sees the mark and tells
    // the taker, or the taker sees the close and leaves the entry alone.
    Ref(sp.active).store(0, std::memory_order_seq_cst);
    Ref(sp.finished).store(1, std::memory_order_seq_cst);
    if (open) abortOtherWorkers(sp, slot);
    if (locked) unlockSplit(slot, point);
}

void stopSplit(int point, bool lockHeld) { closeSplit(parallel.processIndex, point, lockHeld); }

void pollSignals() {
    if (takeSignal(AbortSignal)) {
        if (parallel.processIndex == 0) {
            search::control.stopRequested = true;
            platform::jumpTo(search::rootAbort);
        }
        platform::jumpTo(childAbort);
    }
    if (!takeSignal(CutoffSignal)) return;
    for (int f = 1; f <= ply() && f < SplitPointsPerProcess; f++) {
        SplitPoint& sp = ownSlot().splitPoints[f];
        if (!load(sp.active) || !load(sp.cutoffMove) || load(sp.finished)) continue;
        lockOwn(f);
        const bool due = sp.active && sp.cutoffMove && !sp.finished;
        unlockSplit(parallel.processIndex, f);
        if (due) platform::jumpTo(resumePoints[f]);
    }
}

void stopSplitsFrom(int point) {
    for (int k = point; k < SplitPointsPerProcess; k++) {
        SplitPoint& sp = ownSlot().splitPoints[k];
        if (!load(sp.active) || load(sp.finished)) continue;
        stopSplit(k, false);
    }
}

}  // namespace smp
