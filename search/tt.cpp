/*
 * Stores and looks up search results in two hash tables, one of lower and upper bounds and one of
 * exact scores, both split into buckets of four entries. A store takes the position from
 * board::current and updates the entry whose lock matches, or else overwrites the one worth least
 * by date and depth. The rest sizes, maps, clears, ages and releases the tables. A size given to
 * setTableSize takes effect only when installTables sets the base pointers and masks that the
 * bucket lookups use.
 */
#include "search/tt.h"

#include <cstring>

#include "eval/pawn_hash.h"
#include "platform/memory.h"

namespace search {

using board::current;
using board::Move;

namespace {

// The deeper of the two bounds counts. Date 7 with depth 6 is worth 62 and date 5 with depth 20
// only 60, so the older entry goes first despite its depth.
int worthOf(const TtEntry& e) {
    return e.date * 8 + (e.lowDepth > e.highDepth ? e.lowDepth : e.highDepth);
}
int worthOf(const PvTtEntry& e) { return e.date * 8 + e.depth; }

// The entry to overwrite when none matches: the least worth, the earliest
// among equals. One date weighs as much as eight half-plies.
template <typename Entry>
Entry* replacementOf(Entry* bucket) {
    Entry* victim = bucket;
    int least = worthOf(bucket[0]);
    for (int i = 1; i < 4; i++) {
        const int worth = worthOf(bucket[i]);
        if (worth < least) {
            least = worth;
            victim = bucket + i;
        }
    }
    return victim;
}

template <typename Entry>
Entry* matchOf(Entry* bucket, std::uint32_t lock) {
    for (int i = 0; i < 4; i++)
        if (bucket[i].lock == lock) return bucket + i;
    return nullptr;
}

// The tables of a single process, mapped privately.
void* privateTt = nullptr;
// Kept from the mapping, because ttCount may already hold the next table's size when this block is
// unmapped.
std::size_t privateTtBytes = 0;
void* privatePv = nullptr;
constexpr std::size_t PvBytes = std::size_t(PvHashCount) * sizeof(PvTtEntry);

}  // namespace

void ttStoreLower(Move move, int value, int depth) {
    const board::Key key = current->key;
    TtEntry* bucket = ttBucket(key);
    if (TtEntry* e = matchOf(bucket, lockOf(key))) {
        // Refreshed even when the new bound is too shallow to be kept, so that a position still
        // being reached is not replaced early.
        e->date = ttDate;
        // An entry made by ttStoreUpper has no move, so even a shallower search may supply one.
        if (!e->move) e->move = move;
        if (depth < e->lowDepth) return;
        e->move = move;
        e->lowDepth = std::uint8_t(depth);
        e->lowValue = std::int16_t(value);
        // An upper bound below the new lower bound would contradict it.
        if (depth >= e->highDepth && e->highValue < value) e->highValue = std::int16_t(value);
        return;
    }
    TtEntry* e = replacementOf(bucket);
    *e = TtEntry{lockOf(key), ttDate, move, std::int16_t(value), 0, 0, std::uint8_t(depth), 0};
}

// An upper bound brings no move: a matching entry keeps the one it has, a new entry starts with 0.
void ttStoreUpper(int value, int depth) {
    const board::Key key = current->key;
    TtEntry* bucket = ttBucket(key);
    if (TtEntry* e = matchOf(bucket, lockOf(key))) {
        e->date = ttDate;
        if (depth < e->highDepth) return;
        e->highDepth = std::uint8_t(depth);
        e->highValue = std::int16_t(value);
        // A lower bound of 40 at depth 10 drops to 25 when an upper bound of 25 arrives at depth
        // 12; one from a deeper search stays.
        if (depth >= e->lowDepth && value < e->lowValue) e->lowValue = std::int16_t(value);
        return;
    }
    TtEntry* e = replacementOf(bucket);
    *e = TtEntry{lockOf(key), ttDate, 0, 0, std::int16_t(value), 0, 0, std::uint8_t(depth)};
}

void pvHashStore(Move move, int value, int depth, int singularValue, int singularDepth) {
    const board::Key key = current->key;
    PvTtEntry* bucket = pvBucket(key);
    if (PvTtEntry* e = matchOf(bucket, lockOf(key))) {
        e->date = ttDate;
        if (depth < e->depth) return;
        e->value = std::int16_t(value);
        e->depth = std::uint8_t(depth);
        e->move = move;
        // Depth 0 means no singular test came with this store, so an earlier test's result stays.
        if (singularDepth) {
            e->singularValue = std::int16_t(singularValue);
            e->singularDepth = std::uint8_t(singularDepth);
        }
        return;
    }
    PvTtEntry* e = replacementOf(bucket);
    e->lock = lockOf(key);
    e->value = std::int16_t(value);
    e->depth = std::uint8_t(depth);
    e->move = move;
    // Written even when zero, since the replaced entry's singular result belongs to another
    // position.
    e->singularValue = std::int16_t(singularValue);
    e->singularDepth = std::uint8_t(singularDepth);
    e->date = ttDate;
}

RankedMove ttBestMove(board::Key key) {
    RankedMove best{0, -256};
    TtEntry e;
    if (ttPeek(key, e) && e.move) best = {e.move, e.lowDepth};
    PvTtEntry pv;
    // On equal depth the TT move stays. The starting rank of -256 lets even a depth 0 PV entry win
    // when the TT has no move.
    if (pvHashProbe(key, pv) && pv.move && pv.depth > best.rank) best = {pv.move, pv.depth};
    return best;
}

Move ttBestMoveForPv(board::Key key) {
    Move move = 0;
    // Below every depth, so that a move stored with depth 0 still counts.
    int rank = -1;
    const TtEntry* bucket = ttBucket(key);
    for (int i = 0; i < 4; i++) {
        const TtEntry e = bucket[i];
        if (e.lock == lockOf(key) && e.move && e.lowDepth > rank) {
            move = e.move;
            rank = e.lowDepth;
        }
    }
    const PvTtEntry* pvEntries = pvBucket(key);
    for (int i = 0; i < 4; i++) {
        const PvTtEntry e = pvEntries[i];
        if (e.lock == lockOf(key) && e.move && e.depth > rank) {
            move = e.move;
            rank = e.depth;
        }
    }
    return move;
}

namespace {

bool tablesTouched = false;

void touchPages(void* block, std::size_t bytes) { platform::populatePages(block, bytes); }

}  // namespace

int hashfull() {
    // The mask is the entry count minus 4, so even the empty bucket gives 4 entries and the
    // division below never meets zero.
    const std::uint32_t entries = board::ttMappedMask + 4;
    const std::uint32_t sample = entries < 1000 ? entries : 1000;
    const TtEntry* table = ttBucket(0);
    int dated = 0;
    for (std::uint32_t i = 0; i < sample; i++) dated += table[i].date == ttDate;
    return int(dated * 1000 / sample);
}

void clearHashTables() {
    ttDate = 1;
    // The clearing below writes to every page itself, so touchTables has nothing left to do.
    tablesTouched = true;
    std::memset(board::ttBase, 0, (std::size_t(board::ttMappedMask) + 4) * sizeof(TtEntry));
    std::memset(pvHashTable, 0, (std::size_t(pvMappedMask) + 4) * sizeof(PvTtEntry));
}

void advanceDateForNewPosition() {
    ttDate++;
    if (ttDate <= 0x8000) return;
    ttDate = 2;
    TtEntry* table = ttBucket(0);
    for (std::uint32_t i = 0; i <= board::ttMappedMask + 3; i++) table[i].date = 1;
    for (std::uint32_t i = 0; i <= pvMappedMask + 3; i++) pvHashTable[i].date = 1;
}

bool createHashTables() {
    const std::size_t bytes = std::size_t(ttCount) * sizeof(TtEntry);
    // Mapped before the old table is released, so a refusal leaves the old one in use.
    void* table = platform::mapZeroed(bytes);
    if (!table) return false;
    platform::unmapBlock(privateTt, privateTtBytes);
    privateTt = table;
    privateTtBytes = bytes;
    if (!privatePv) privatePv = platform::mapZeroed(PvBytes);
    // Without a PV block of its own, the process keeps the PV hash already installed.
    installTables(table, privatePv ? static_cast<PvTtEntry*>(privatePv) : pvHashTable);
    return true;
}


void touchPawnHash() {
    static bool touched = false;
    if (touched) return;
    touched = true;
    touchPages(eval::pawnHash, sizeof eval::pawnHash);
}

void touchTables() {
    touchPawnHash();
    if (tablesTouched) return;
    tablesTouched = true;
    if (board::ttMappedMask) touchPages(board::ttBase, (std::size_t(board::ttMappedMask) + 4) * sizeof(TtEntry));
    if (pvMappedMask) touchPages(pvHashTable, (std::size_t(pvMappedMask) + 4) * sizeof(PvTtEntry));
}

void setTableSize(std::uint32_t count) {
    ttCount = count;
    // Clears the two low index bits so that an index starts a bucket: 16 entries give mask 12 and
    // starts 0, 4, 8 and 12.
    ttMask = count - 4;
}

void installTables(void* tt, PvTtEntry* pv) {
    tablesTouched = false;
    board::ttBase = tt ? static_cast<unsigned char*>(tt) : board::emptyTtBucket;
    board::ttMappedMask = tt ? ttMask : 0;
    // Callers may pass the current pvHashTable back, which can be the empty bucket; the full mask
    // would index far past its four entries.
    const bool realPv = pv && pv != emptyPvBucket;
    pvHashTable = realPv ? pv : emptyPvBucket;
    pvMappedMask = realPv ? PvHashMask : 0;
}

void releasePrivateTables() {
    // Only the pointers that still aim at the private blocks fall back to
    // the empty bucket; shared tables installed in their place stay.
    const bool ttIsPrivate = privateTt && board::ttBase == privateTt;
    const bool pvIsPrivate = privatePv && pvHashTable == privatePv;
    if (ttIsPrivate || pvIsPrivate)
        installTables(ttIsPrivate ? nullptr : board::ttBase, pvIsPrivate ? nullptr : pvHashTable);
    // Unmapped only after the table pointers have moved away. The null privatePv below makes a
    // later createHashTables map a PV hash again.
    platform::unmapBlock(privateTt, privateTtBytes);
    platform::unmapBlock(privatePv, PvBytes);
    privateTt = privatePv = nullptr;
    privateTtBytes = 0;
}

}  // namespace search
