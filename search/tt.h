// The transposition table and the PV hash: entry formats, the table
// pointers and the date that ages their entries. The tables themselves are
// shared mappings created at start-up; until they exist the pointers aim at
// a single empty bucket so that prefetches and probes stay harmless.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "platform/prefetch.h"

namespace search {

struct TtEntry {
    std::uint32_t lock;
    std::uint16_t date;
    std::uint16_t move;
    std::int16_t lowValue;
    std::int16_t highValue;
    std::uint16_t reserved;
    std::uint8_t lowDepth;
    std::uint8_t highDepth;
};
static_assert(sizeof(TtEntry) == 16);

struct PvTtEntry {
    std::uint32_t lock;
    std::uint16_t date;
    std::uint16_t move;
    std::int16_t value;
    std::int16_t singularValue;
    std::uint8_t depth;
    std::uint8_t singularDepth;
    std::uint8_t reserved[2];
};
static_assert(sizeof(PvTtEntry) == 16);

constexpr std::uint32_t DefaultTtCount = 4194304;
constexpr std::uint32_t PvHashCount = 1048576;
constexpr std::uint32_t PvHashMask = 0xFFFFC;

inline TtEntry emptyTtBucket[4];
inline PvTtEntry emptyPvBucket[4];

inline TtEntry* ttTable = emptyTtBucket;
inline std::uint32_t ttCount = DefaultTtCount;
inline std::uint32_t ttMask = DefaultTtCount - 4;
// What the table pointer currently covers; the mask applies once the table exists.
inline std::uint32_t ttMappedMask = 0;
inline PvTtEntry* pvHashTable = emptyPvBucket;
inline std::uint32_t pvMappedMask = 0;

inline std::uint16_t ttDate = 1;

inline TtEntry* ttBucket(board::Key key) { return ttTable + (std::uint32_t(key >> 32) & ttMappedMask); }
inline PvTtEntry* pvBucket(board::Key key) {
    return pvHashTable + (std::uint32_t(key >> 32) & pvMappedMask);
}

inline void prefetchTt(board::Key key) { platform::prefetch(ttBucket(key)); }

// A new root position was set up: one date newer. Near the top of the
// range every stored entry is re-dated to 1 and the date restarts at 2, so
// that stored entries stay one step older than anything stored afterwards.
void advanceDateForNewPosition();

}  // namespace search
