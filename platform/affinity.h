// One processor per search process. The processors are handed out in an
// order that puts one logical processor of every physical core first, so
// that as long as there are cores to spare no two processes share one; the
// siblings of those follow, round by round. Only processors this process
// was allowed to run on at start-up are used.
//
// Affinity is the calling thread's (and passes to threads and processes it
// starts later): record, pin and restore from the main thread. A child
// started while we are pinned inherits that single processor as all it may
// use, so start children before pinning, or restore first.
#pragma once

namespace platform {

// Reads the processors we may run on and orders them. Call at start-up,
// before anything is pinned; every call reads the mask afresh.
void recordAllowedProcessors();

// Processors in the recorded mask; 0 when the mask could not be read.
int allowedProcessorCount();

// The recorded mask leaves out some of the machine's online processors:
// someone (a tournament manager, taskset) chose where we run. Only then is
// pinning worth it; on a machine that is all ours to share, the kernel
// places the processes against every other program far better than a
// fixed choice, which two engines would both make the same.
bool allowedSetIsNarrowed();

// The processor slot (taken modulo the count, negative slots too) pins to,
// or -1 when none is known.
int processorInSlot(int slot);

// Pins the calling thread to processorInSlot(slot).
bool pinToProcessor(int slot);

// Back to the recorded mask (not to all of the machine's processors).
bool restoreAllowedProcessors();

// The ordering itself, for any set: allowed holds count processor numbers
// in the order to keep within a round; topologyDirectory is where cpu<N>/
// topology/ lives (normally /sys/devices/system/cpu). A processor whose
// sibling list is missing or unreadable counts as a core of its own.
// Writes count processor numbers to order.
void orderProcessors(const int* allowed, int count, const char* topologyDirectory, int* order);

}  // namespace platform
