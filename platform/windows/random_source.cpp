/*
 * Draws 64-bit words from the system's generator, falling back on mixed clocks, process id and
 * call count when that fails.
 */
#include "platform/random_source.h"

#include "platform/bit_mix.h"

#include <windows.h>

#include <bcrypt.h>

namespace platform {

namespace {

// Only when the system's generator refuses (it should not).
std::uint64_t fallbackRandom() {
    static std::uint64_t calls = 0;
    FILETIME wall{};
    GetSystemTimeAsFileTime(&wall);
    LARGE_INTEGER steady{};
    QueryPerformanceCounter(&steady);
    std::uint64_t x = mixBits((std::uint64_t(wall.dwHighDateTime) << 32) | wall.dwLowDateTime);
    x = mixBits(x ^ std::uint64_t(steady.QuadPart));
    // The shift leaves the low 20 bits to the count: process 4 on its first call contributes
    // 4194304 ^ 1 = 4194305.
    return mixBits(x ^ (std::uint64_t(GetCurrentProcessId()) << 20) ^ ++calls);
}

}  // namespace

std::uint64_t randomWord() {
    std::uint64_t value = 0;
    // The null algorithm handle is valid only with this flag.
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        value = fallbackRandom();
    return value;
}

}  // namespace platform
