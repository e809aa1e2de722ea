/*
 * Counts table hits privately and mirrors the running total into a published slot, so that one
 * process can sum the slots.
 */
#include "tablebases/hits.h"

#include "tablebases/tablebases.h"

namespace tb {

namespace {

std::uint64_t hits = 0;

}  // namespace

void countHits(unsigned n) {
    hits += n;
    if (publishedHits) __atomic_store_n(publishedHits, hits, __ATOMIC_RELAXED);
}

std::uint64_t ownHits() { return hits; }

void publishHitsAt(std::uint64_t* slot) {
    publishedHits = slot;
    // Counting goes on from the slot's total; otherwise the next store would wipe out the hits
    // already there.
    hits = __atomic_load_n(slot, __ATOMIC_RELAXED);
}

std::uint64_t allHits() {
    if (!allPublishedHits) return hits;
    std::uint64_t sum = 0;
    for (int i = 0; i < publishedCount; i++) sum += __atomic_load_n(&allPublishedHits[i], __ATOMIC_RELAXED);
    return sum;
}

}  // namespace tb
