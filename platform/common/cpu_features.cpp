#include "platform/cpu.h"

// What the processor can do is the same question on every system.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

bool hasPopcntInstruction() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx >> 23) & 1u;
#elif defined(__aarch64__)
    return true;  // every ARMv8 processor counts bits in its vector unit (cnt)
#else
    return false;
#endif
}

}  // namespace platform
