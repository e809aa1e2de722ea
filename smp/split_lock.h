// The lock of a split point: one word in shared memory that names its
// holder, plus the split point's named semaphore, on which waiters sleep a
// millisecond at a time. Because the word names the holder, a waiter can
// see who keeps it waiting, and a holder that died can be cleared from the
// word by the parent; because nothing is queued, a waiter may leave its wait
// at any moment (by a jump too) without leaving the lock in a wrong state.
#pragma once

#include <cstdint>

#include "smp/shared_layout.h"

namespace smp {

// The lock word (SplitPoint::lockCount): the holder's process index + 1 in
// the low byte, 0 when free; the waiter bit while someone may sleep on it.
constexpr std::int32_t LockHolderMask = 0xFF;
constexpr std::int32_t LockWaiterBit = 0x100;

// A child gives up a wait this long (or at once on an abort signal): the
// holder does not run, and the parent will end it.
constexpr std::uint32_t ChildLockGiveUpMs = 250;

// Takes the lock of split point point of slot slot. The parent always gets
// it (its wait hook ends a holder that is gone or stalled, and may leave by
// a jump to serve a stop or its clock); a child returns false when it gives
// up. Closing a split point never waits for its lock (closeSplit).
bool lockSplit(int slot, int point);
void unlockSplit(int slot, int point);
// Takes the lock only if it is free now.
bool tryLockSplit(int slot, int point);

// The process index holding the lock, or -1 when it is free.
int lockHolder(const SplitPoint& sp);

// Frees every lock that process index holds: it is gone, and waiters must
// not wait on it any more. Only for a process that can never run again.
void releaseLocksOf(int index);
// The processes that hold a lock now, one bit per process index.
unsigned lockHolders();

// Called by the parent every millisecond it waits, with the holder and how
// long it has waited; installed by the process model.
inline void (*parentLockWait)(int holder, std::uint32_t waitedMs) = nullptr;

}  // namespace smp
