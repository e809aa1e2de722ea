// The parent's children: which slot runs which process, starting the
// missing ones without waiting for them, and what a child that is lost
// (it died, or it stopped while holding a lock) leaves behind in the
// shared area, reclaimed so that the search goes on with the others.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/process_state.h"
#include "platform/processes.h"
#include "search/search_control.h"
#include "smp/process_model.h"
#include "smp/split_lock.h"
#include "smp/split_point.h"

namespace smp {

namespace {

using Ref = std::atomic_ref<std::int32_t>;

// A parent waits this long for a lock whose holder runs before it takes the
// holder for stalled all the same (a frozen control group looks running).
constexpr std::uint32_t HolderStallMs = 1000;
// A child that failed to start is tried again after this long at the earliest.
constexpr std::uint32_t RetryStartMs = 1000;
// The stalled-holder check reads every child's state; not more often than this.
constexpr std::uint32_t StallCheckMs = 20;
// The parent's poll of its input while it waits for a lock.
constexpr std::uint32_t WaitPollMs = 4;
// How long a search waits for a child it ended to go: the clock runs on,
// and one that has not gone yet is reaped later.
constexpr int InSearchEndWaitMs = 2;
// How long ending the children waits for them to go before it leaves the
// rest to a later reap (a frozen one goes only once thawed).
constexpr int EndWaitMs = 1000;

struct Child {
    int pid = 0;                 // 0: not running
    std::uint32_t failedAt = 0;  // tick of the last failed start, 0: none
    bool failureUntold = false;  // it ended before it was ready, not told yet
    bool toldStarting = false;   // told that it is still starting
};

Child children[MaxProcesses];
const char* programName = "zorv";
std::uint32_t lastStallCheck = 0;

bool readyIn(int i) { return Ref(slotOf(i).processId).load(std::memory_order_acquire) != 0; }

// What a lost child held: its slot (nobody joins its split points any more,
// and whoever works below them is told to stop), every lock it had, and its
// place among the children. Entries it took elsewhere are searched again by
// their owners, who take over every entry still out.
void reclaim(int i) {
    ProcessSlot& slot = slotOf(i);
    // One that ended before it was ready did not start: that alone holds
    // the next start back, and is told.
    if (!readyIn(i)) {
        children[i].failedAt = platform::tickMs() | 1;
        children[i].failureUntold = true;
    }
    Ref(slot.processId).store(0);
    Ref(slot.active).store(0);
    Ref(slot.heartbeat).store(0);
    releaseLocksOf(i);
    // A worker may be taking an entry right now, holding the lock: the
    // close tells it or it sees the close.
    for (int k = 0; k < SplitPointsPerProcess; k++) {
        SplitPoint& sp = slot.splitPoints[k];
        if (Ref(sp.active).load() && !Ref(sp.finished).load()) closeSplit(i, k, false);
    }
    Ref(slot.signals).store(0);
    children[i].pid = 0;
}

// Gone, or its end has begun (killed, exiting, or killed while frozen): it
// never runs our code again, so what it held can be taken back now. One
// still tearing down is reaped later.
bool endedOrEnding(int pid) {
    if (!platform::childProcessAlive(pid)) return true;
    if (!platform::processIsEnding(pid)) return false;
    platform::endChildProcess(pid, 0);
    return true;
}

// Starting and given turns: a start that is only slow (a busy machine) is
// worth waiting for, a stopped or frozen one is not. One that is found
// gone is reclaimed on the way.
bool startsStill(int i) {
    const int pid = children[i].pid;
    if (pid <= 0) return false;
    if (endedOrEnding(pid)) {
        reclaim(i);
        return false;
    }
    return !readyIn(i) && !platform::processIsStopped(pid);
}

// Ended at once, reaped if it goes in a moment: one that a frozen control
// group holds dies when thawed and can never run our code again.
void endLost(int i, int waitMs = 100) {
    platform::endChildProcess(children[i].pid, waitMs);
    reclaim(i);
}

// The parent waits for a lock a child holds: a holder that is gone is
// reclaimed, one that is stopped or keeps the lock far too long is ended;
// meanwhile the parent serves its input and its clock.
void onParentLockWait(int holder, std::uint32_t waitedMs) {
    static std::uint32_t lastPoll = 0;
    if (holder >= 1 && holder < MaxProcesses) {
        const int pid = children[holder].pid;
        if (pid <= 0) {
            // Not ours any more: whatever it holds is void.
            releaseLocksOf(holder);
        } else if (!platform::childProcessAlive(pid)) {
            reclaim(holder);
        } else if (waitedMs > HolderStallMs || platform::processIsStopped(pid)) {
            endLost(holder, InSearchEndWaitMs);
        }
    }
    const std::uint32_t now = platform::tickMs();
    if (now - lastPoll >= WaitPollMs && parentWaitPoll && search::control.searching &&
        !search::control.stopRequested) {
        lastPoll = now;
        parentWaitPoll();
    }
}

}  // namespace

void setProgramName(const char* name) {
    if (name && *name) programName = name;
}

void startMissingChildren(int count, void (*report)(const char* line)) {
    parentLockWait = onParentLockWait;
    platform::reapEndedChildren();
    parallel.processCount = count;
    const std::uint32_t now = platform::tickMs();
    for (int i = 1; i < count && i < MaxProcesses; i++) {
        Child& c = children[i];
        if (c.pid > 0) continue;
        if (c.failedAt && now - c.failedAt < RetryStartMs) continue;
        resetSlot(i);
        const int pid = platform::startChildProcess(programName, parallel.sharedId, i);
        c.toldStarting = false;
        c.failureUntold = false;
        if (pid > 0) {
            c.pid = pid;
            c.failedAt = 0;
            continue;
        }
        c.failedAt = now | 1;
        char line[256];
        std::snprintf(line, sizeof line, "info string search process %d could not be started: %s", i,
                      std::strerror(-pid));
        report(line);
    }
}

int settleChildren(int timeoutMs, void (*report)(const char* line)) {
    const std::uint32_t start = platform::tickMs();
    for (;;) {
        bool waiting = false;
        for (int i = 1; i < parallel.processCount; i++) waiting = startsStill(i) || waiting;
        if (!waiting || platform::msSince(start) >= std::uint32_t(timeoutMs)) break;
        platform::sleepMs(1);
    }
    int working = 1, starting = 0;
    bool untold = false;
    char line[256];
    for (int i = 1; i < parallel.processCount; i++) {
        Child& c = children[i];
        startsStill(i);
        if (c.pid <= 0) {
            if (c.failureUntold) {
                c.failureUntold = false;
                std::snprintf(line, sizeof line, "info string search process %d ended before it was ready", i);
                report(line);
            }
            continue;
        }
        if (readyIn(i)) {
            working++;
            continue;
        }
        // Kept: it joins the search once it is ready.
        starting++;
        untold = untold || !c.toldStarting;
        c.toldStarting = true;
    }
    if (untold) {
        std::snprintf(line, sizeof line,
                      "info string %d of %d search processes still starting; searching with %d until they are ready",
                      starting, parallel.processCount, working);
        report(line);
    }
    return working;
}

void reapEndedChildren() { platform::reapEndedChildren(); }

int reapLostChildren(bool ending) {
    platform::reapEndedChildren();
    int lost = 0;
    for (int i = 1; i < MaxProcesses; i++) {
        const int pid = children[i].pid;
        if (pid > 0 && (ending ? endedOrEnding(pid) : !platform::childProcessAlive(pid))) {
            reclaim(i);
            lost++;
        }
    }
    return lost;
}

void endStalledChildren() {
    const std::uint32_t now = platform::tickMs();
    if (now - lastStallCheck < StallCheckMs) return;
    lastStallCheck = now;
    // One that holds a lock keeps everyone who needs it waiting; one that
    // works keeps its open split points and its slot busy into the next
    // search, and its abort signal is never read.
    const unsigned holders = lockHolders();
    for (int i = 1; i < MaxProcesses; i++) {
        const bool busy = (holders >> i & 1) || Ref(slotOf(i).active).load(std::memory_order_relaxed);
        if (busy && children[i].pid > 0 && platform::processIsStopped(children[i].pid)) endLost(i, InSearchEndWaitMs);
    }
}

void endChildrenFrom(int first) {
    if (!parallel.area) return;
    if (first < 1) first = 1;
    // Killed as they are: their slots, locks and counts are reset after.
    int pids[MaxProcesses] = {};
    for (int i = first; i < MaxProcesses; i++) {
        pids[i] = children[i].pid;
        children[i] = Child{};
    }
    platform::endChildProcesses(pids + first, MaxProcesses - first, EndWaitMs);
    if (first == 1) {
        resetAllSlots();
        parallel.processCount = 1;
        return;
    }
    for (int i = first; i < MaxProcesses; i++) {
        releaseLocksOf(i);
        resetSlot(i);
    }
    if (parallel.processCount > first) parallel.processCount = first;
    // A new count is a new request: a start that failed is tried at once.
    for (int i = 1; i < first; i++) children[i].failedAt = 0;
}

void endChildren() { endChildrenFrom(1); }

void killChildren() {
    for (int i = 1; i < MaxProcesses; i++)
        if (children[i].pid > 0) platform::killChildProcess(children[i].pid);
}

}  // namespace smp
