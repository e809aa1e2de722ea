/*
 * Implements a mutual-exclusion lock on one shared 32-bit word, changed by compare-and-swap, with
 * a semaphore used only to cut a waiter's sleep short. Taking it uses acquire order and freeing it
 * release order, so what a holder wrote under the lock is visible to the next one. The word alone
 * decides ownership, so a lost or surplus post costs time but never correctness.
 */
#include "smp/split_lock.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/named_semaphore.h"
#include "smp/split_point.h"

namespace smp {

namespace {

using Ref = std::atomic_ref<std::int32_t>;

SplitPoint& pointOf(int slot, int point) { return slotOf(slot).splitPoints[point]; }

bool abortPending() { return Ref(ownSlot().signals).load(std::memory_order_relaxed) & AbortSignal; }

}  // namespace

bool tryLockSplit(int slot, int point) {
    Ref word(pointOf(slot, point).lockCount);
    std::int32_t v = word.load(std::memory_order_relaxed);
    const std::int32_t me = parallel.processIndex + 1;
    // A failed exchange reloads v, so the loop ends once a holder appears. A waiter bit already
    // present is carried over, or the unlock would skip its post.
    while ((v & LockHolderMask) == 0)
        if (word.compare_exchange_weak(v, (v & LockWaiterBit) | me, std::memory_order_acquire)) return true;
    return false;
}

bool lockSplit(int slot, int point) {
    Ref word(pointOf(slot, point).lockCount);
    const std::int32_t me = parallel.processIndex + 1;
    std::int32_t v = 0;
    if (word.compare_exchange_strong(v, me, std::memory_order_acquire)) return true;
    const std::uint32_t start = platform::tickMs();
    for (;;) {
        v = word.load(std::memory_order_relaxed);
        if ((v & LockHolderMask) == 0) {
            // Taken as contended: another waiter may still sleep on it, and
            // the unlock must wake it.
            if (word.compare_exchange_weak(v, me | LockWaiterBit, std::memory_order_acquire)) return true;
            continue;
        }
        // The bit must be in the word before sleeping, since an unlock posts only if it sees it.
        // If the word changed meanwhile, everything is judged again.
        if (!(v & LockWaiterBit) && !word.compare_exchange_weak(v, v | LockWaiterBit, std::memory_order_relaxed))
            continue;
        // A post may be meant for someone else or come late: either way the
        // word is looked at again.
        platform::waitSemaphoreFor(semaphores[slot][point], 1);
        const std::uint32_t waited = platform::msSince(start);
        const int holder = (word.load(std::memory_order_relaxed) & LockHolderMask) - 1;
        if (holder < 0) continue;
        if (parallel.processIndex == 0) {
            // The hook may not return, so nothing here needs undoing at this point.
            if (parentLockWait) parentLockWait(holder, waited);
        } else if (abortPending() || waited > ChildLockGiveUpMs) {
            // The abort signal was only read, not cleared, so pollSignals can still take it.
            return false;
        }
    }
}

void unlockSplit(int slot, int point) {
    // One exchange clears holder and waiter bit together: 0x103, held by process 2 with a waiter,
    // becomes 0 and causes one post.
    const std::int32_t old = Ref(pointOf(slot, point).lockCount).exchange(0, std::memory_order_release);
    if (old & LockWaiterBit) platform::postSemaphore(semaphores[slot][point]);
}

int lockHolder(const SplitPoint& sp) {
    return (Ref(const_cast<std::int32_t&>(sp.lockCount)).load(std::memory_order_relaxed) & LockHolderMask) - 1;
}

void releaseLocksOf(int index) {
    for (int m = 0; m < MaxProcesses; m++)
        for (int k = 0; k < SplitPointsPerProcess; k++) {
            Ref word(pointOf(m, k).lockCount);
            std::int32_t v = word.load(std::memory_order_relaxed);
            // Waiters may add their bit meanwhile; the holder itself never comes back.
            while ((v & LockHolderMask) == index + 1)
                if (word.compare_exchange_weak(v, 0, std::memory_order_release)) {
                    if (v & LockWaiterBit) platform::postSemaphore(semaphores[m][k]);
                    break;
                }
        }
}

unsigned lockHolders() {
    unsigned holders = 0;
    for (int m = 0; m < MaxProcesses; m++)
        for (int k = 0; k < SplitPointsPerProcess; k++) {
            const int holder = lockHolder(pointOf(m, k));
            // The range check keeps the shift valid; holders 0 and 3 give 9.
            if (holder >= 0 && holder < MaxProcesses) holders |= 1u << holder;
        }
    return holders;
}

}  // namespace smp
