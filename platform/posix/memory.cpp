#include "platform/memory.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform {

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

}  // namespace

// Aligned to 2 MiB and marked for transparent huge pages: a probe of a
// large table otherwise pays a page-table walk on top of its cache miss.
void* mapZeroed(std::size_t bytes) {
    const std::size_t padded = bytes + HugePage;
    void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t start = std::uintptr_t(raw);
    const std::uintptr_t aligned = (start + HugePage - 1) & ~(HugePage - 1);
    // Hand back the slack on both sides, so that unmapping the block alone releases everything.
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + padded, blockEnd = aligned + bytes;
    if (end > blockEnd) munmap(reinterpret_cast<void*>(blockEnd), end - blockEnd);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void unmapBlock(void* block, std::size_t bytes) {
    if (block) munmap(block, bytes);
}

void adviseHugePages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const std::uintptr_t start = (std::uintptr_t(block) + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (std::uintptr_t(block) + bytes) & ~(HugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace platform
