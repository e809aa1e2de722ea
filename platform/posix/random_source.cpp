#include "platform/random_source.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// Only when the kernel has no random bytes for us (very early in a boot, or
// under a system call filter).
std::uint64_t fallbackRandom() {
    static std::uint64_t calls = 0;
    timespec wall {}, steady {};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &steady);
    std::uint64_t x =
        mix(std::uint64_t(wall.tv_sec) * 1'000'000'000u + std::uint64_t(wall.tv_nsec));
    x = mix(x ^ (std::uint64_t(steady.tv_sec) * 1'000'000'000u + std::uint64_t(steady.tv_nsec)));
    return mix(x ^ (std::uint64_t(getpid()) << 20) ^ ++calls);
}

}  // namespace

std::uint64_t randomWord() {
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value)) value = fallbackRandom();
    return value;
}

}  // namespace platform
