// Cache hint for the hash entries a child node is about to probe.
#pragma once

namespace platform {

inline void prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address, 0, 0);
#else
    (void)address;
#endif
}

}  // namespace platform
