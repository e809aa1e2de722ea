// The two population counts: the processor's instruction and the portable
// bit-parallel form. Which one the engine uses is chosen once at start-up.
#pragma once

#include <cstdint>

namespace platform {

// Counts the two 32-bit halves separately, as machines without the
// instruction do it fastest on 32-bit arithmetic.
inline int popCountPortable(std::uint64_t x) {
    auto half = [](std::uint32_t v) {
        v = v - ((v >> 1) & 0x55555555u);
        v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
        v = (v + (v >> 4)) & 0x0F0F0F0Fu;
        return int((v * 0x01010101u) >> 24);
    };
    return half(std::uint32_t(x)) + half(std::uint32_t(x >> 32));
}

// Inline assembly rather than a target attribute, so that it inlines into
// code compiled for the baseline instruction set.
inline int popCountHardware(std::uint64_t x) {
#if defined(__x86_64__)
    std::uint64_t r;
    __asm__("popcntq %1, %0" : "=r"(r) : "rm"(x) : "cc");
    return int(r);
#else
    return __builtin_popcountll(x);
#endif
}

}  // namespace platform
