/*
 * Counts the processors this process may use, as bits in its affinity mask.
 */
#include "platform/cpu.h"

#include <windows.h>

namespace platform {

int availableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    const int n = __builtin_popcountll(static_cast<unsigned long long>(process));
    // The mask is 0 when the process has threads in several processor groups.
    return n > 0 ? n : 1;
}

}  // namespace platform
