// Where the transposition table lies. Make move prefetches a child's
// bucket as soon as the child's key is known, so the address has to be
// reachable from the board; the table, its format and its rules belong to
// the search, which points these at every table it maps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "platform/prefetch.h"

namespace board {

constexpr std::size_t TtEntryBytes = 16;

// Until a table is mapped the address is a single empty bucket, so that a
// prefetch or a probe stays harmless.
alignas(64) inline unsigned char emptyTtBucket[4 * TtEntryBytes];
inline unsigned char* ttBase = emptyTtBucket;
inline std::uint32_t ttMappedMask = 0;  // entry-index mask of the mapped table

inline unsigned char* ttBucketAddress(Key key) {
    return ttBase + std::size_t(std::uint32_t(key >> 32) & ttMappedMask) * TtEntryBytes;
}

inline void prefetchTtBucket(Key key) { platform::prefetch(ttBucketAddress(key)); }

}  // namespace board
