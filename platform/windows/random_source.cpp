#include "platform/random_source.h"

#include <windows.h>

#include <bcrypt.h>

namespace platform {

namespace {

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// Only when the system's generator refuses (it should not).
std::uint64_t fallbackRandom() {
    static std::uint64_t calls = 0;
    FILETIME wall{};
    GetSystemTimeAsFileTime(&wall);
    LARGE_INTEGER steady{};
    QueryPerformanceCounter(&steady);
    std::uint64_t x = mix((std::uint64_t(wall.dwHighDateTime) << 32) | wall.dwLowDateTime);
    x = mix(x ^ std::uint64_t(steady.QuadPart));
    return mix(x ^ (std::uint64_t(GetCurrentProcessId()) << 20) ^ ++calls);
}

}  // namespace

std::uint64_t randomWord() {
    std::uint64_t value = 0;
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        value = fallbackRandom();
    return value;
}

}  // namespace platform
