#include "platform/cpu.h"

#include <windows.h>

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
    return true;  // every ARMv8 processor counts bits in its vector unit
#else
    return false;
#endif
}

int availableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    const int n = __builtin_popcountll(static_cast<unsigned long long>(process));
    return n > 0 ? n : 1;
}

}  // namespace platform
