#include "platform/memory.h"

#include <windows.h>

namespace platform {

// Committed pages of a fresh allocation read as zero. Large pages would
// need a privilege an ordinary user does not hold, so the block is plain.
void* mapZeroed(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapBlock(void* block, std::size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

void adviseHugePages(void*, std::size_t) {}

}  // namespace platform
