#include "platform/futex.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

std::int32_t load(std::int32_t* word) {
    return std::atomic_ref<std::int32_t>(*word).load(std::memory_order_acquire);
}

}  // namespace

// The system's address waits stay inside one process, and the word lives
// in memory several processes map: a waiter looks again every millisecond
// at first, then every few, so that a long idle wait costs a wake-up now
// and then and a change soon after the wait began is seen at once.
void waitWhileEqual(std::int32_t* word, std::int32_t expected, int timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    while (load(word) == expected) {
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= ULONGLONG(timeoutMs > 0 ? timeoutMs : 0)) return;
        Sleep(waited < 20 ? 1 : 4);
    }
}

// The waiters see the change at their next look.
void wakeAll(std::int32_t*) {}

}  // namespace platform
