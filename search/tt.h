// The transposition table and the PV hash: entry formats, index and lock,
// replacement, the store operations, the best-move lookups and the date
// that ages the entries.
//
// Both tables may be shared with other engine processes that read and write
// them at the same time without locks. So a probe copies an entry once and
// the caller uses only that copy; a torn entry gives at worst a wrong bound
// or a move that fails its pseudo-legality test, which every hash move
// passes before it is played.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/tt_location.h"

namespace search {

struct TtEntry {
    std::uint32_t lock;  // low half of the key
    std::uint16_t date;
    std::uint16_t move;
    std::int16_t lowValue;
    std::int16_t highValue;
    std::uint16_t reserved;
    std::uint8_t lowDepth;   // 0 = no lower bound
    std::uint8_t highDepth;  // 0 = no upper bound
};
static_assert(sizeof(TtEntry) == board::TtEntryBytes);

struct PvTtEntry {
    std::uint32_t lock;
    std::uint16_t date;
    std::uint16_t move;
    std::int16_t value;          // exact
    std::int16_t singularValue;  // bound of the last successful singular test, minus 1
    std::uint8_t depth;
    std::uint8_t singularDepth;  // 0 = no singular test stored
    std::uint8_t reserved[2];
};
static_assert(sizeof(PvTtEntry) == 16);

constexpr std::uint32_t DefaultTtCount = 4194304;
constexpr std::uint32_t PvHashCount = 1048576;
constexpr std::uint32_t PvHashMask = 0xFFFFC;

// The size the "Hash" option asks for; the mapped table follows at the next restart.
inline std::uint32_t ttCount = DefaultTtCount;
inline std::uint32_t ttMask = DefaultTtCount - 4;

inline PvTtEntry emptyPvBucket[4];
inline PvTtEntry* pvHashTable = emptyPvBucket;
inline std::uint32_t pvMappedMask = 0;

inline std::uint16_t ttDate = 1;

inline TtEntry* ttBucket(board::Key key) {
    return reinterpret_cast<TtEntry*>(board::ttBucketAddress(key));
}
inline PvTtEntry* pvBucket(board::Key key) {
    return pvHashTable + (std::uint32_t(key >> 32) & pvMappedMask);
}
inline std::uint32_t lockOf(board::Key key) { return std::uint32_t(key); }

// Copies the first entry of the key's bucket whose lock matches into out.
// ttProbe also dates the entry as used now; ttPeek leaves it alone.
inline bool ttPeek(board::Key key, TtEntry& out) {
    const TtEntry* bucket = ttBucket(key);
    for (int i = 0; i < 4; i++) {
        out = bucket[i];
        if (out.lock == lockOf(key)) return true;
    }
    return false;
}

inline bool ttProbe(board::Key key, TtEntry& out) {
    TtEntry* bucket = ttBucket(key);
    for (int i = 0; i < 4; i++) {
        out = bucket[i];
        if (out.lock == lockOf(key)) {
            bucket[i].date = ttDate;
            return true;
        }
    }
    return false;
}

// The caller refreshes the date of a PV-hash hit itself.
inline PvTtEntry* pvHashProbe(board::Key key, PvTtEntry& out) {
    PvTtEntry* bucket = pvBucket(key);
    for (int i = 0; i < 4; i++) {
        out = bucket[i];
        if (out.lock == lockOf(key)) return bucket + i;
    }
    return nullptr;
}

// Stores for the current position; depths in half-plies.
void ttStoreLower(board::Move move, int value, int depth);
void ttStoreUpper(int value, int depth);
void pvHashStore(board::Move move, int value, int depth, int singularValue, int singularDepth);

// A position without legal moves, not in check: both bounds 0 so deep that
// every later probe cuts.
inline void ttStoreStalemate() {
    ttStoreUpper(0, 127);
    ttStoreLower(0, 0, 127);
}

struct RankedMove {
    board::Move move;
    int rank;  // the depth that vouches for it; -256 when there is no move
};

// For ordering root moves: the first matching TT entry's move ranked by its
// lower-bound depth, unless the first matching PV-hash entry is deeper.
RankedMove ttBestMove(board::Key key);

// For printing a line: the deepest move either table holds for the key.
board::Move ttBestMoveForPv(board::Key key);

// Per mille of a fixed sample of 1,000 table entries that carry the current date.
int hashfull();

// "ucinewgame" and "Clear Hash": date 1, both tables empty.
void clearHashTables();

// A new root position was set up: one date newer. Past 0x8000 every stored
// entry is re-dated to 1 and the date restarts at 2, so that stored entries
// stay one step older than anything stored afterwards.
void advanceDateForNewPosition();

// The one place the table's size is set: ttCount entries (a power of two
// times 4), ttMask with them. The mapped table follows at the next restart.
void setTableSize(std::uint32_t count);

// The one place the tables' addresses are set: the transposition table of
// ttCount entries at tt and the PV hash at pv, or the empty buckets for a
// null pointer.
void installTables(void* tt, PvTtEntry* pv);

// Writes to every page of the tables once, if that has not been done since
// they were installed, and the process's own pawn hash once in its life:
// the system gives a fresh page its memory only at the first write, and a
// search must not pay for that inside its clock.
void touchTables();

// The pawn hash alone: a child's, at its start. A child never rewrites the
// shared tables, whose entries others may be writing meanwhile.
void touchPawnHash();

// Maps a table of ttCount entries in place of the current one (and the PV
// hash, when it does not exist yet). False when the system refused.
bool createHashTables();

// Unmaps the private tables (the parallel search maps shared ones instead).
void releasePrivateTables();

}  // namespace search
