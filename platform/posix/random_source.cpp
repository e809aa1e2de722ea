#include "platform/random_source.h"

#include "platform/bit_mix.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

// Only when the kernel has no random bytes for us (very early in a boot, or
// under a system call filter).
std::uint64_t fallbackRandom() {
    static std::uint64_t calls = 0;
    timespec wall {}, steady {};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &steady);
    std::uint64_t x =
        mixBits(std::uint64_t(wall.tv_sec) * 1'000'000'000u + std::uint64_t(wall.tv_nsec));
    x = mixBits(x ^ (std::uint64_t(steady.tv_sec) * 1'000'000'000u + std::uint64_t(steady.tv_nsec)));
    return mixBits(x ^ (std::uint64_t(getpid()) << 20) ^ ++calls);
}

}  // namespace

std::uint64_t randomWord() {
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value)) value = fallbackRandom();
    return value;
}

}  // namespace platform
