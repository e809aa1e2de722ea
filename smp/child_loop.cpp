// The loop of a child process: find the most promising open split point of
// any process, take its next move, search it in this process's own copy of
// the position and hand the value back.
#include <atomic>
#include <cstring>

#include "board/make_move.h"
#include "board/position.h"
#include "platform/clock.h"
#include "search/node_count.h"
#include "search/search_flags.h"
#include "search/searches.h"
#include "search/tt.h"
#include "smp/split_point.h"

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

// Split points with much depth left (near the root) first, then those whose
// list is mostly done. An idle process with a lower number has first claim
// on work (the parent, idle, has all of it): the scan yields to it, unless
// that process is gone or never started.
Scan findCandidate(Candidate& best) {
    const int me = parallel.processIndex;
    long long bestScore = 0;
    bool found = false;
    for (int i = 0; i < parallel.processCount; i++) {
        if (i == me) continue;
        ProcessSlot& slot = slotOf(i);
        if (!load(slot.active)) {
            if (i < me && load(slot.processId) != 0) return Scan::Yield;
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

// The taken move's position becomes this process's root.
void join(SplitPoint& sp, int entry) {
    sp.entries[entry].taken = 1;
    sp.entries[entry].taker = parallel.processIndex;
    std::memcpy(positionStack, sp.position, sizeof(PositionState));
    current = positionStack;
    std::memcpy(&placement, sp.board, sizeof placement);
    historyTop = sp.historyTop;
    std::memcpy(keyHistory, sp.history, sizeof(Key) * std::size_t(historyTop + 1));
    // The owner's date as it is: what this process stores must age with the owner's entries.
    search::ttDate = std::uint16_t(sp.date);
    for (int p = 0; p < 5; p++) {
        positionStack[p + 1].killers[0] = std::uint16_t(sp.savedKillers[2 * p]);
        positionStack[p + 1].killers[1] = std::uint16_t(sp.savedKillers[2 * p + 1]);
    }
    sp.joined = 1;
    setOwnActive(true);
}

template <Color Us>
int searchTaken(const SplitEntry& e, int beta) {
    makeMove<Us>(Move(e.move));
    int v = -search::scoutSearch<~Us>(1 - beta, e.searchDepth, e.extFlags | search::ChildFlags);
    if (v >= beta && e.searchDepth < e.fullDepth)
        v = -search::scoutSearch<~Us>(1 - beta, e.fullDepth, e.extFlags | search::ChildFlags | search::SkipNull);
    unmakeMove<Us>(Move(e.move));
    return v;
}

// What the cycle works on, outside its frame: the jump back from an abort
// loses every local changed after the jump point was saved.
Candidate working;

}  // namespace

void childLoopCycle() {
    takeSignal(AbortSignal);
    takeSignal(CutoffSignal);
    if (!load(slotOf(0).active)) platform::sleepMs(1);

    Candidate c;
    for (;;) {
        if (findCandidate(c) != Scan::Found) {
            platform::spinPause();
            return;
        }
        SplitPoint& sp = slotOf(c.slot).splitPoints[c.point];
        if (!stillOpen(sp, c.entry, c.slot) || load(sp.lockCount) != 0) continue;
        lockSplit(c.slot, c.point);
        if (!stillOpen(sp, c.entry, c.slot)) {
            unlockSplit(c.slot, c.point);
            continue;
        }
        if (takeSignal(AbortSignal)) {
            unlockSplit(c.slot, c.point);
            return;
        }
        join(sp, c.entry);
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
    const SplitEntry e = sp.entries[working.entry];
    const int beta = sp.beta;
    const int v = positionStack[0].turn == White ? searchTaken<White>(e, beta) : searchTaken<Black>(e, beta);

    lockSplit(working.slot, working.point);
    setOwnActive(false);
    SplitEntry& entry = sp.entries[working.entry];
    if (takeSignal(AbortSignal) || entry.done) {
        unlockSplit(working.slot, working.point);
        return;
    }
    entry.value = v;
    entry.done = 1;
    if (v >= beta) {
        sp.cutoffMove = e.move;
        setSignal(working.slot, CutoffSignal);
    }
    unlockSplit(working.slot, working.point);
}

}  // namespace smp
