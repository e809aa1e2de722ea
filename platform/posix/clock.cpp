/*
 * Monotonic milliseconds, a sleep that resumes after signals, and a short pause for spinning
 * loops.
 */
#include "platform/clock.h"

#include <time.h>

namespace platform {

std::uint32_t tickMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction still measures shorter
    // intervals across it.
    return std::uint32_t(std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u);
}

void sleepMs(int ms) {
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void spinPause() {
    for (int i = 0; i < 64; i++) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        __asm__ __volatile__("yield");
#endif
    }
}

}  // namespace platform
