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

// A write to each page: committed pages arrive at their first touch.
void populatePages(void* block, std::size_t bytes) {
    constexpr std::size_t Page = 4096;
    auto* bytesOf = static_cast<volatile unsigned char*>(block);
    for (std::size_t at = 0; at < bytes; at += Page) bytesOf[at] = bytesOf[at];
}

}  // namespace platform
