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
// in memory several processes map: a waiter looks again every millisecond,
// which an idle process pays for with a wake-up now and then, not with a
// processor of its own.
void waitWhileEqual(std::int32_t* word, std::int32_t expected, int timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    while (load(word) == expected) {
        if (GetTickCount64() - start >= ULONGLONG(timeoutMs > 0 ? timeoutMs : 0)) return;
        Sleep(1);
    }
}

// The waiters see the change at their next look.
void wakeAll(std::int32_t*) {}

}  // namespace platform
