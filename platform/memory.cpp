/*
 * Hands out private anonymous mappings, so writes after a fork stay within one process.
 */
#include "platform/memory.h"

#include <sys/mman.h>

namespace platform {

void* mapZeroed(std::size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void unmapBlock(void* block, std::size_t bytes) {
    // Passing fewer bytes than were mapped would leave the tail mapped.
    if (block) munmap(block, bytes);
}

}  // namespace platform
