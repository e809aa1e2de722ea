#include "platform/memory.h"

#include <cstdint>
#include <thread>
#include <sys/mman.h>

namespace platform {

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

void touchEachPage(void* block, std::size_t bytes) {
    constexpr std::size_t Page = 4096;
    auto* bytesOf = static_cast<volatile unsigned char*>(block);
    for (std::size_t at = 0; at < bytes; at += Page) bytesOf[at] = bytesOf[at];
}

void populateStretch(void* block, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (madvise(block, bytes, MADV_POPULATE_WRITE) == 0) return;
#endif
    touchEachPage(block, bytes);
}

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

void populatePages(void* block, std::size_t bytes) {
    // One call a stretch maps it whole, a third faster than a fault a page
    // (a kernel before 5.14 refuses it and the pages are touched instead),
    // and stretches on threads of their own go side by side: the first
    // "isready" waits for this.
    constexpr std::size_t MaxThreads = 4, LeastStretch = std::size_t(16) << 20;
    std::size_t threads = bytes / LeastStretch;
    if (threads > MaxThreads) threads = MaxThreads;
    if (threads < 2) {
        populateStretch(block, bytes);
        return;
    }
    const std::size_t stretch = (bytes / threads + HugePage - 1) & ~(HugePage - 1);
    auto* start = static_cast<unsigned char*>(block);
    std::thread helpers[MaxThreads];
    std::size_t started = 0;
    for (std::size_t at = stretch; at < bytes; at += stretch) {
        const std::size_t length = bytes - at < stretch ? bytes - at : stretch;
        try {
            helpers[started] = std::thread(populateStretch, start + at, length);
            started++;
        } catch (...) {
            populateStretch(start + at, length);  // no thread to spare: in turn
        }
    }
    populateStretch(start, stretch < bytes ? stretch : bytes);
    for (std::size_t i = 0; i < started; i++) helpers[i].join();
}

}  // namespace platform
