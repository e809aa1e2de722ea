// The loop of a child process: find the most promising open split point of
// any process, take its next move, search it in this process's own copy of
// the position and hand the value back.
#include <atomic>
#include <cstring>

#include "board/make_move.h"
#include "board/position.h"
#include "platform/clock.h"
#include "platform/futex.h"
#include "search/node_count.h"
#include "search/search_flags.h"
#include "search/searches.h"
#include "search/tt.h"
#include "smp/split_point.h"
#include "smp/tablebase_share.h"

namespace smp {

using namespace board;

namespace {

using Ref = std::atomic_ref<std::int32_t>;
inline std::int32_t load(std::int32_t& field) { return Ref(field).load(std::memory_order_relaxed); }

struct Candidate {
    int slot, point, entry;
};

// The first entry after the owner's current one that nobody took, or -1.
int nextUntaken(SplitPoint& sp) {
    const int count = load(sp.moveCount);
    for (int k = load(sp.current) + 1; k < count && k < SplitEntriesPerPoint; k++)
        if (!load(sp.entries[k].taken)) return k;
    return -1;
}

bool stillOpen(SplitPoint& sp, int entry, int slot) {
    return load(sp.active) && !load(sp.finished) && entry < load(sp.moveCount) &&
           !load(sp.entries[entry].taken) && load(slotOf(slot).active);
}

enum class Scan { Found, None, Yield };

// An idle process that has not scanned for this long is not running (it is
// stopped, or the machine gives it no turn): it has no claim on work.
constexpr std::uint32_t StaleHeartbeatMs = 5;

// The scan's own mark in the slot, written once per tick at most: other
// processes read the slot's first words in every scan.
void beat() {
    const std::int32_t now = std::int32_t(platform::tickMs());
    Ref heartbeat(ownSlot().heartbeat);
    if (heartbeat.load(std::memory_order_relaxed) != now) heartbeat.store(now, std::memory_order_relaxed);
}

bool scansNow(ProcessSlot& slot) {
    const std::uint32_t last = std::uint32_t(load(slot.heartbeat));
    return platform::tickMs() - last <= StaleHeartbeatMs;
}

// Split points with much depth left (near the root) first, then those whose
// list is mostly done. An idle process with a lower number has first claim
// on work (the parent, idle, has all of it): the scan yields to it, unless
// that process is gone, never started or does not run.
Scan findCandidate(Candidate& best) {
    const int me = parallel.processIndex;
    long long bestScore = 0;
    bool found = false;
    for (int i = 0; i < parallel.processCount; i++) {
        if (i == me) continue;
        ProcessSlot& slot = slotOf(i);
        if (!load(slot.active)) {
            if (i == 0) return Scan::Yield;
            if (i < me && load(slot.processId) != 0 && scansNow(slot)) return Scan::Yield;
            continue;
        }
        for (int j = 1; j < 100; j++) {
            SplitPoint& sp = slot.splitPoints[j];
            if (!load(sp.active) || load(sp.finished)) continue;
            const int k = nextUntaken(sp);
            if (k < 0) continue;
            const int depth = load(sp.depth);
            const long long score = (static_cast<long long>(load(sp.current) - k) * 16384) / k +
                                    (depth < 20 ? 1048576 : 1310720) +
                                    static_cast<long long>(depth + 2 * load(sp.singularExt)) * 1024;
            if (!found || score > bestScore) {
                best = {i, j, k};
                bestScore = score;
                found = true;
            }
        }
    }
    return found ? Scan::Found : Scan::None;
}

// The taken move's position becomes this process's root; false when the
// split point was closed while the entry was being taken. The taker is
// written before the mark, so that a process that dies in between leaves
// an entry that is either free or named after it.
bool join(SplitPoint& sp, int entry) {
    if (!takeEntry(sp, entry)) return false;
    // The owner's date as it is: what this process stores must age with the owner's entries.
    search::restoreNodeSnapshot(snapshotOf(sp), 0);
    followTablebaseSettings();
    sp.joined = 1;
    setOwnActive(true);
    return true;
}

// What the cycle works on, outside its frame: the jump back from an abort
// loses every local changed after the jump point was saved. The entry and
// the bound are copied while the lock is held: once it is given up, the
// owner may close the split point and open the same ply for another node.
Candidate working;
SplitEntry workingEntry;
int workingBeta;

}  // namespace

void childLoopCycle() {
    takeSignal(AbortSignal);
    takeSignal(CutoffSignal);
    // The parent idle: nothing to help with until its next search, which
    // wakes us (a second at most, to look again all the same).
    if (!load(slotOf(0).active)) platform::waitWhileEqual(&slotOf(0).active, 0, 1000);
    beat();

    Candidate c;
    for (;;) {
        if (findCandidate(c) != Scan::Found) {
            platform::spinPause();
            return;
        }
        SplitPoint& sp = slotOf(c.slot).splitPoints[c.point];
        if (!stillOpen(sp, c.entry, c.slot) || lockHolder(sp) >= 0) continue;
        // A holder that does not run: the next cycle looks elsewhere.
        if (!lockSplit(c.slot, c.point)) return;
        if (!stillOpen(sp, c.entry, c.slot)) {
            unlockSplit(c.slot, c.point);
            continue;
        }
        if (takeSignal(AbortSignal)) {
            unlockSplit(c.slot, c.point);
            return;
        }
        if (!join(sp, c.entry)) {
            unlockSplit(c.slot, c.point);
            return;
        }
        workingEntry = sp.entries[c.entry];
        workingBeta = sp.beta;
        unlockSplit(c.slot, c.point);
        break;
    }
    working = c;

    if (ZORV_MARK_JUMP_POINT(childAbort) != 0) {
        stopSplitsFrom(0);
        setOwnActive(false);
        return;
    }
    SplitPoint& sp = slotOf(working.slot).splitPoints[working.point];
    const SplitEntry e = workingEntry;
    const int beta = workingBeta;
    const int v = positionStack[0].turn == White ? searchListed<White>(e, beta) : searchListed<Black>(e, beta);

    // A holder that does not run costs this result, as a late one costs it.
    if (!lockSplit(working.slot, working.point)) {
        setOwnActive(false);
        return;
    }
    setOwnActive(false);
    SplitEntry& entry = sp.entries[working.entry];
    if (takeSignal(AbortSignal) || entry.done) {
        unlockSplit(working.slot, working.point);
        return;
    }
    entry.value = v;
    Ref(entry.done).store(1, std::memory_order_release);
    if (v >= beta) {
        Ref(sp.cutoffMove).store(e.move, std::memory_order_relaxed);
        setSignal(working.slot, CutoffSignal);
    }
    unlockSplit(working.slot, working.point);
}

}  // namespace smp
