#include "platform/clock.h"

#include <windows.h>

namespace platform {

namespace {

// The counter's rate is fixed at boot; read once.
LONGLONG countsPerSecond() {
    static const LONGLONG rate = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }();
    return rate;
}

}  // namespace

std::uint32_t tickMs() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const LONGLONG rate = countsPerSecond();
    // Whole seconds and the rest apart, so the product cannot overflow.
    const LONGLONG seconds = now.QuadPart / rate, rest = now.QuadPart % rate;
    return std::uint32_t(std::uint64_t(seconds) * 1000u + std::uint64_t(rest * 1000 / rate));
}

void sleepMs(int ms) { Sleep(ms > 0 ? DWORD(ms) : 0); }

void spinPause() {
    for (int i = 0; i < 64; i++) YieldProcessor();
}

}  // namespace platform
