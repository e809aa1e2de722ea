// Transposition table and PV hash: the store and replacement rules on
// prepared buckets, probing, the two best-move lookups, the date and
// clearing. Small tables keep clearing and whole-table scans cheap.
#include "search/tt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>

#include "board/position.h"
#include "board/tt_location.h"
#include "platform/memory.h"

using board::Key;
using search::PvTtEntry;
using search::TtEntry;

namespace {

// Large enough to hold the 5000 entries that the hashfull rows mark past the first 1000, and small
// enough to clear for every row.
constexpr std::uint32_t SmallCount = 65536;
// Buckets hold four entries, so the mask also clears the two lowest bits and a masked index is the
// first entry of a bucket. 65536 - 4 = 65532 is the last such index, and 65532 + 3 the last entry.
constexpr std::uint32_t SmallMask = SmallCount - 4;

// A high half that puts both buckets away from the table starts.
constexpr Key High = Key(0x00C0FFEE) << 32;
// The low 32 bits of the test position's key. An entry keeps only these to tell positions of one
// bucket apart.
constexpr std::uint32_t Lock = 0x5A5A0001;
constexpr Key Own = High | Lock;
// Other positions whose keys share the bucket.
constexpr std::uint32_t F1 = 0x101, F2 = 0x102, F3 = 0x103, F4 = 0x104;

// Later than every date in the prepared store buckets, so a refreshed date can be told from an
// untouched one.
constexpr int StoreDate = 12;

// Takes each bound as a value followed by its depth, which is not the order of the struct: there
// both values come first, then the reserved field, then both depths. The initializer is
// positional, so a change to the fields of TtEntry has to be followed here.
TtEntry tt(std::uint32_t lock, int date, int move, int lowValue, int lowDepth, int highValue,
           int highDepth, int reserved = 0) {
    return TtEntry{lock,
                   std::uint16_t(date),
                   std::uint16_t(move),
                   std::int16_t(lowValue),
                   std::int16_t(highValue),
                   std::uint16_t(reserved),
                   std::uint8_t(lowDepth),
                   std::uint8_t(highDepth)};
}

// Value and depth are given together here too, while the struct keeps both values before both
// depths. Leaving out the last two arguments means no singular result, depth 0.
PvTtEntry pv(std::uint32_t lock, int date, int move, int value, int depth, int singularValue = 0,
             int singularDepth = 0) {
    return PvTtEntry{lock,
                     std::uint16_t(date),
                     std::uint16_t(move),
                     std::int16_t(value),
                     std::int16_t(singularValue),
                     std::uint8_t(depth),
                     std::uint8_t(singularDepth),
                     {0, 0}};
}

// Tuples of ints so that a mismatch prints readable numbers, in the helpers' order.
std::tuple<unsigned, int, int, int, int, int, int, int> fields(const TtEntry& e) {
    return {e.lock, e.date, e.move, e.lowValue, e.lowDepth, e.highValue, e.highDepth, e.reserved};
}
// The reserved bytes are compared as well, so a store that writes past singularDepth shows up as a
// mismatch.
std::tuple<unsigned, int, int, int, int, int, int, int, int> fields(const PvTtEntry& e) {
    return {e.lock,          e.date,          e.move,        e.value,      e.depth,
            e.singularValue, e.singularDepth, e.reserved[0], e.reserved[1]};
}

using TtBucket = std::array<TtEntry, 4>;
using PvBucket = std::array<PvTtEntry, 4>;

// Writes straight into the table without the store functions, so a row can prepare states such as
// two entries with one lock. The bucket's old contents are replaced whole; entries a row leaves
// out become zero.
void fill(const TtBucket& entries, Key key = Own) {
    std::copy(entries.begin(), entries.end(), search::ttBucket(key));
}
void fill(const PvBucket& entries, Key key = Own) {
    std::copy(entries.begin(), entries.end(), search::pvBucket(key));
}

// Looks at bytes and not at fields, so no part of an entry escapes the check.
bool allZero(const void* block, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(block);
    return std::all_of(p, p + bytes, [](unsigned char b) { return b == 0; });
}

class HashTables : public ::testing::Test {
protected:
    // ttCount and ttMask are the size asked for, while board::ttMappedMask tells what is mapped.
    // Both are saved, because the suite changes the size only long enough to map its own small
    // tables.
    static void SetUpTestSuite() {
        savedCount = search::ttCount;
        savedMask = search::ttMask;
        savedMappedMask = board::ttMappedMask;
        savedPvTable = search::pvHashTable;
        mapped = true;
        // Maps again only if the table has another size or the PV hash is still the shared empty
        // bucket. Tables that already fit are used as they are.
        if (board::ttMappedMask != SmallMask || search::pvHashTable == search::emptyPvBucket) {
            search::ttCount = SmallCount;
            search::ttMask = SmallMask;
            mapped = search::createHashTables();
        }
        // The wanted size goes back at once, so that only the mapped tables differ while the suite
        // runs.
        search::ttCount = savedCount;
        search::ttMask = savedMask;
    }

    // Back to tables that behave like the ones found: a TT of the same
    // size (one bucket for the start-up one) and no PV hash if there was none.
    static void TearDownTestSuite() {
        // Undoes the mapping only if it succeeded and changed the size. The count is the mask plus
        // 4, the reverse of how SmallMask is made: a mask of 0 gives a count of 4, one bucket.
        // This comes before the PV hash is taken out of use, since mapping the tables installs
        // that again.
        if (mapped && board::ttMappedMask != savedMappedMask) {
            search::ttCount = savedMappedMask + 4;
            search::ttMask = savedMappedMask;
            search::createHashTables();
        }
        if (savedPvTable == search::emptyPvBucket && search::pvHashTable != search::emptyPvBucket) {
            // Out of use, not unmapped: the block stays the table code's
            // own, and its next mapping of the tables installs it again.
            search::pvHashTable = search::emptyPvBucket;
            // The mask has to follow the pointer. The empty bucket has room for index 0 only, and
            // the old mask would lead lookups beyond it.
            search::pvMappedMask = 0;
        }
        search::ttCount = savedCount;
        search::ttMask = savedMask;
    }

    // The old values are saved before the first assertion because googletest runs TearDown even
    // after SetUp has failed. Were the order reversed, a failed mapping would put default values
    // into the engine.
    void SetUp() override {
        savedDate = search::ttDate;
        savedCurrent = board::current;
        savedKey = board::positionStack[0].key;
        ASSERT_TRUE(mapped);
        ASSERT_EQ(board::ttMappedMask, SmallMask);
        ASSERT_EQ(search::pvMappedMask, search::PvHashMask);
        // Also sets the date back to 1, which is why savedDate is taken earlier and why tests
        // choose their own date after clearing.
        search::clearHashTables();
        board::current = board::positionStack;
        // The store functions take no key; they store for the position board::current points to.
        // Giving the bottom of the stack the key Own sends their writes to the bucket that fill()
        // prepares.
        board::positionStack[0].key = Own;
    }

    void TearDown() override {
        search::ttDate = savedDate;
        board::current = savedCurrent;
        board::positionStack[0].key = savedKey;
    }

    // Static, because they are set once for the suite and read by static functions; the members
    // below them are saved anew for each test.
    static inline std::uint32_t savedCount, savedMask, savedMappedMask;
    static inline PvTtEntry* savedPvTable;
    static inline bool mapped;
    std::uint16_t savedDate = 1;
    board::PositionState* savedCurrent = nullptr;
    Key savedKey = 0;
};

}  // namespace

// Each case prepares the key's bucket, stores for the key at date 12 and
// expects exactly one entry to change. The other table's bucket holds an
// entry for the same key, which must stay as it was.
TEST_F(HashTables, StoreAndReplacementRules) {
    enum Op { Lower, Upper };
    // Without a match, the entry of least worth goes, where worth is 8 times the date plus the
    // greater of the two depths. In the first row the worths are 8 * 9 + 8 = 80, 8 * 9 + 3 = 75, 8
    // * 8 + 11 = 75 and 8 * 11 + 2 = 90, and the first 75 goes. An empty entry is worth 0.
    struct TtCase {
        const char* what;
        Op op;
        // An upper-bound store takes no move, so the rows with Upper give 0 here and the value is
        // not passed on.
        int move, value, depth;
        TtBucket before;
        // Index of the one entry that may change. The loop below compares the other three with
        // what was prepared.
        int written;
        // A replaced entry loses everything, its reserved field too; a matched one keeps what the
        // store does not touch. When a new bound contradicts the opposite one, that one takes the
        // new value but keeps its own depth, provided it is not deeper: lower 120 at depth 10
        // turns upper 100 at depth 8 into 120 at depth 8, while upper 100 at depth 12 stays.
        TtEntry after;
    };
    // clang-format off
    const TtCase ttCases[] = {
        {"no match: least worth of 80 75 75 90 goes, the first of the two 75s",
         Lower, 0x222, -40, 6,
         {tt(F1, 9, 0x11, 5, 8, 0, 0), tt(F2, 9, 0x12, 5, 3, 0, 0, 7),
          tt(F3, 8, 0x13, 0, 0, 5, 11), tt(F4, 11, 0x14, 0, 2, 0, 0)},
         1, tt(Lock, StoreDate, 0x222, -40, 6, 0, 0)},
        {"no match: date 6 depth 2 (50) goes before date 5 depth 20 (60) and date 7 depth 0 (56)",
         Lower, 0x222, 70, 9,
         {tt(F1, 5, 0x11, 1, 20, 2, 4), tt(F2, 6, 0x12, 0, 0, 3, 2),
          tt(F3, 7, 0x13, 0, 0, 0, 0), tt(F4, 8, 0x14, 0, 0, 0, 0)},
         1, tt(Lock, StoreDate, 0x222, 70, 9, 0, 0)},
        {"no match: date 5 depth 10 and date 6 depth 2 are both 50, the earlier goes",
         Lower, 0x222, 70, 9,
         {tt(F1, 7, 0x11, 0, 1, 0, 0), tt(F2, 5, 0x12, 0, 10, 0, 0),
          tt(F3, 9, 0x13, 0, 0, 0, 0), tt(F4, 6, 0x14, 0, 2, 0, 0)},
         1, tt(Lock, StoreDate, 0x222, 70, 9, 0, 0)},
        {"no match: worth takes the greater of the two depths, not their sum",
         Lower, 0x222, 70, 9,
         {tt(F1, 5, 0x11, 0, 1, 0, 30), tt(F2, 5, 0x12, 0, 20, 0, 0),
          tt(F3, 5, 0x13, 0, 14, 0, 14), tt(F4, 6, 0x14, 0, 10, 0, 12)},
         2, tt(Lock, StoreDate, 0x222, 70, 9, 0, 0)},
        {"no match in an empty bucket: the first entry",
         Lower, 0x222, 70, 9, {}, 0, tt(Lock, StoreDate, 0x222, 70, 9, 0, 0)},
        {"no match, upper bound: equal worths 50, the earlier goes, only the upper bound is kept",
         Upper, 0, -75, 7,
         {tt(F1, 7, 0x11, 0, 1, 0, 0), tt(F2, 6, 0x12, 33, 2, 44, 1, 5),
          tt(F3, 9, 0x13, 0, 0, 0, 0), tt(F4, 5, 0x14, 0, 10, 0, 0)},
         1, tt(Lock, StoreDate, 0, 0, 0, -75, 7)},

        {"lower match at the stored depth overwrites; a match wins over a worthless entry",
         Lower, 0x222, 60, 10,
         {tt(F1, 1, 0, 0, 0, 0, 0), tt(Lock, 3, 0x111, 50, 10, 200, 10, 9), {}, {}},
         1, tt(Lock, StoreDate, 0x222, 60, 10, 200, 10, 9)},
        {"lower match at a smaller depth only refreshes the date",
         Lower, 0x222, 60, 9,
         {tt(F1, 3, 0x11, 0, 0, 0, 0), tt(F2, 3, 0x12, 0, 0, 0, 0),
          tt(Lock, 3, 0x111, 50, 10, 70, 6), {}},
         2, tt(Lock, StoreDate, 0x111, 50, 10, 70, 6)},
        {"lower match at a smaller depth fills a missing move",
         Lower, 0x222, 60, 9,
         {tt(Lock, 3, 0, 50, 10, 70, 6), {}, {}, {}},
         0, tt(Lock, StoreDate, 0x222, 50, 10, 70, 6)},
        {"lower match at a greater depth without a move erases the stored move",
         Lower, 0, -30, 11,
         {tt(Lock, 3, 0x111, 50, 10, 0, 0), {}, {}, {}},
         0, tt(Lock, StoreDate, 0, -30, 11, 0, 0)},
        {"lower 120 at depth 10 raises an upper bound of 100 at depth 8",
         Lower, 0x111, 120, 10,
         {tt(Lock, 3, 0x111, 90, 7, 100, 8), {}, {}, {}},
         0, tt(Lock, StoreDate, 0x111, 120, 10, 120, 8)},
        {"lower 120 at depth 10 raises an upper bound of 100 at the same depth",
         Lower, 0x111, 120, 10,
         {tt(Lock, 3, 0x111, 90, 7, 100, 10), {}, {}, {}},
         0, tt(Lock, StoreDate, 0x111, 120, 10, 120, 10)},
        {"lower 120 at depth 10 leaves an upper bound of 100 at depth 12",
         Lower, 0x111, 120, 10,
         {tt(Lock, 3, 0x111, 90, 7, 100, 12), {}, {}, {}},
         0, tt(Lock, StoreDate, 0x111, 120, 10, 100, 12)},

        {"upper match at a smaller depth only refreshes the date",
         Upper, 0, 20, 9,
         {tt(F1, 1, 0, 0, 0, 0, 0), tt(Lock, 3, 0x111, 50, 4, 100, 10), {}, {}},
         1, tt(Lock, StoreDate, 0x111, 50, 4, 100, 10)},
        {"upper match pulls down a higher lower bound of smaller depth",
         Upper, 0, 30, 8,
         {tt(Lock, 3, 0x111, 50, 6, 100, 8), {}, {}, {}},
         0, tt(Lock, StoreDate, 0x111, 30, 6, 30, 8)},
        {"upper match pulls down a higher lower bound of the same depth",
         Upper, 0, 30, 8,
         {tt(Lock, 3, 0x111, 50, 8, 100, 5), {}, {}, {}},
         0, tt(Lock, StoreDate, 0x111, 30, 8, 30, 8)},
        {"upper match leaves a deeper lower bound above it",
         Upper, 0, 30, 8,
         {tt(Lock, 3, 0x111, 50, 12, 100, 4), {}, {}, {}},
         0, tt(Lock, StoreDate, 0x111, 50, 12, 30, 8)},
        {"upper match may raise the bound and never fills the move",
         Upper, 0, 150, 9,
         {tt(Lock, 3, 0, 50, 6, 100, 8, 4), {}, {}, {}},
         0, tt(Lock, StoreDate, 0, 50, 6, 150, 9, 4)},
    };

    // A PV entry has one value and one depth instead of two bounds, and its worth is 8 times the
    // date plus that depth. singularDepth has no weight: the second entry of the first row is
    // worth 8 * 9 + 3 = 75 in spite of its singular depth 30.
    struct PvCase {
        const char* what;
        // On a match that is deep enough, a singularDepth of 0 means there is no new singular
        // result and the old pair stays. A replaced entry of another position takes the pair as
        // given, even when it is 0 and 0.
        int move, value, depth, singularValue, singularDepth;
        PvBucket before;
        int written;
        PvTtEntry after;
    };
    const PvCase pvCases[] = {
        {"no match: least worth of 80 75 75 90 goes, the first 75; singular depth weighs nothing",
         0x222, -40, 6, 0, 0,
         {pv(F1, 9, 0x11, 5, 8), pv(F2, 9, 0x12, 5, 3, 44, 30), pv(F3, 8, 0x13, 5, 11),
          pv(F4, 11, 0x14, 0, 2)},
         1, pv(Lock, StoreDate, 0x222, -40, 6, 0, 0)},
        {"no match: date 6 depth 2 and date 5 depth 10 are both 50, the earlier goes",
         0x222, 70, 4, 33, 3,
         {pv(F1, 6, 0x11, 5, 2), pv(F2, 7, 0x12, 5, 0), pv(F3, 5, 0x13, 5, 10),
          pv(F4, 6, 0x14, 0, 9)},
         0, pv(Lock, StoreDate, 0x222, 70, 4, 33, 3)},
        {"no match: date 6 depth 2 (50) goes before date 5 depth 20 (60)",
         0x222, 70, 4, 33, 3,
         {pv(F1, 5, 0x11, 5, 20), pv(F2, 6, 0x12, 5, 2), pv(F3, 7, 0x13, 5, 0),
          pv(F4, 8, 0x14, 0, 0)},
         1, pv(Lock, StoreDate, 0x222, 70, 4, 33, 3)},
        {"match at a smaller depth only refreshes the date",
         0x222, 60, 9, 30, 9,
         {pv(F1, 1, 0, 0, 0), pv(Lock, 3, 0x111, 50, 10, 20, 8), {}, {}},
         1, pv(Lock, StoreDate, 0x111, 50, 10, 20, 8)},
        {"match at the stored depth without a singular result keeps the old one",
         0x222, 60, 10, 30, 0,
         {pv(Lock, 3, 0x111, 50, 10, 20, 8), {}, {}, {}},
         0, pv(Lock, StoreDate, 0x222, 60, 10, 20, 8)},
        {"match at a greater depth with a singular result replaces everything",
         0x222, -60, 12, -30, 9,
         {pv(Lock, 3, 0x111, 50, 10, 20, 8), {}, {}, {}},
         0, pv(Lock, StoreDate, 0x222, -60, 12, -30, 9)},
        {"match without a move erases the stored move",
         0, 60, 11, 0, 0,
         {pv(Lock, 3, 0x111, 50, 10, 20, 8), {}, {}, {}},
         0, pv(Lock, StoreDate, 0, 60, 11, 20, 8)},
    };
    // clang-format on

    const PvBucket pvBystander{pv(Lock, 3, 0x333, 1, 1, 2, 2), {}, {}, {}};
    // Carries the same lock at a low depth and an old date. A store that reached the wrong table
    // would find a match here and change at least the date.
    const TtBucket ttBystander{tt(Lock, 3, 0x333, 1, 1, 2, 2), {}, {}, {}};
    // One pointer serves all rows, since clearing empties the tables in place and does not map
    // them again.
    const TtEntry* ttHere = search::ttBucket(Own);
    const PvTtEntry* pvHere = search::pvBucket(Own);

    for (const TtCase& c : ttCases) {
        search::clearHashTables();
        // Has to follow the clearing, which sets the date to 1.
        search::ttDate = StoreDate;
        fill(c.before);
        fill(pvBystander);
        if (c.op == Lower)
            search::ttStoreLower(board::Move(c.move), c.value, c.depth);
        else
            search::ttStoreUpper(c.value, c.depth);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(fields(ttHere[i]), fields(i == c.written ? c.after : c.before[i]))
                << c.what << ", entry " << i;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(fields(pvHere[i]), fields(pvBystander[i])) << c.what << ", PV entry " << i;
        // The buckets on both sides were cleared and not filled, so one byte that is not zero
        // means the store wrote outside its bucket.
        EXPECT_TRUE(allZero(ttHere - 4, 4 * sizeof(TtEntry))) << c.what;
        EXPECT_TRUE(allZero(ttHere + 4, 4 * sizeof(TtEntry))) << c.what;
    }

    for (const PvCase& c : pvCases) {
        search::clearHashTables();
        search::ttDate = StoreDate;
        fill(c.before);
        fill(ttBystander);
        // Takes its key from board::current as the TT stores do; the arguments carry only the move
        // and the results.
        search::pvHashStore(board::Move(c.move), c.value, c.depth, c.singularValue,
                            c.singularDepth);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(fields(pvHere[i]), fields(i == c.written ? c.after : c.before[i]))
                << c.what << ", entry " << i;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(fields(ttHere[i]), fields(ttBystander[i])) << c.what << ", TT entry " << i;
        EXPECT_TRUE(allZero(pvHere - 4, 4 * sizeof(PvTtEntry))) << c.what;
        EXPECT_TRUE(allZero(pvHere + 4, 4 * sizeof(PvTtEntry))) << c.what;
    }
}

// Both bounds at 0 make the value exact, and depth 127 is above the depths 40 and 60 of the
// prepared bounds. The two deep rows matter because an ordinary store would leave a deeper bound
// on the wrong side of 0 alone.
TEST_F(HashTables, StalemateLeavesBothBoundsZeroAtDepth127) {
    // clang-format off
    const struct {
        const char* what;
        TtBucket before;
    } cases[] = {
        {"empty bucket", {}},
        {"full bucket of other positions",
         {tt(F1, 9, 0x11, 5, 8, 0, 0), tt(F2, 9, 0x12, 5, 3, 0, 0), tt(F3, 8, 0x13, 0, 0, 5, 11),
          tt(F4, 11, 0x14, 0, 2, 0, 0)}},
        {"deep bounds above zero", {{{}, tt(Lock, 3, 0x111, 300, 40, 500, 60), {}, {}}}},
        {"deep bounds below zero", {{{}, tt(Lock, 3, 0x111, -300, 40, -200, 60), {}, {}}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        search::clearHashTables();
        search::ttDate = StoreDate;
        fill(c.before);
        search::ttStoreStalemate();
        TtEntry e;
        // Found by key, because the entry's place differs by row: a match is rewritten where it
        // lies, a full bucket gives up its least worthy entry.
        ASSERT_TRUE(search::ttPeek(Own, e)) << c.what;
        // Only the bounds and their depths are compared. Date, move and the entry's place are left
        // open here.
        EXPECT_EQ(std::tuple(int(e.lowValue), int(e.lowDepth), int(e.highValue), int(e.highDepth)),
                  std::tuple(0, 127, 0, 127))
            << c.what;
    }
}

// The bucket holds two entries with the lock, at index 1 and 3. The later one is deeper and newer,
// so a lookup that chose by quality instead of taking the first would be noticed. Peek must leave
// the bucket as it is; probe must date the entry it found.
TEST_F(HashTables, ProbeAndPeekCopyTheFirstMatch) {
    search::ttDate = StoreDate;
    const TtBucket before{tt(F1, 5, 0x11, 1, 1, 1, 1), tt(Lock, 3, 0x111, 10, 5, 20, 6, 7),
                          tt(F2, 5, 0x12, 1, 1, 1, 1), tt(Lock, 4, 0x222, 30, 7, 40, 8)};
    fill(before);
    const TtEntry* bucket = search::ttBucket(Own);

    TtEntry e{};
    ASSERT_TRUE(search::ttPeek(Own, e));
    EXPECT_EQ(fields(e), fields(before[1]));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(fields(bucket[i]), fields(before[i])) << "peek, entry " << i;

    // Emptied so that the copy left by ttPeek cannot pass for the result of ttProbe.
    e = {};
    ASSERT_TRUE(search::ttProbe(Own, e));
    e.date = before[1].date;  // whether the copy shows the old or the new date is left open
    EXPECT_EQ(fields(e), fields(before[1]));
    // Only entry 1 may take the current date. The second match at index 3 keeps its date 4.
    TtEntry dated = before[1];
    dated.date = StoreDate;
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(fields(bucket[i]), fields(i == 1 ? dated : before[i])) << "probe, entry " << i;

    // Another lock in the same bucket, and the same lock in another bucket.
    for (const Key miss : {High | 0x999u, (Key(0x00C0FFF0) << 32) | Lock}) {
        // The successful probe above has dated entry 1, so the bucket is prepared again; after a
        // miss not even a date may differ.
        fill(before);
        EXPECT_FALSE(search::ttPeek(miss, e)) << std::hex << miss;
        EXPECT_FALSE(search::ttProbe(miss, e)) << std::hex << miss;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(fields(bucket[i]), fields(before[i])) << std::hex << miss;
    }

    const PvBucket pvBefore{
        pv(F1, 5, 0x11, 1, 1), pv(Lock, 3, 0x111, 10, 5, 9, 4), pv(Lock, 4, 0x222, 30, 7), {}};
    fill(pvBefore);
    PvTtEntry p{};
    // Gives back the entry's address in the table besides copying it, and nullptr on a miss. The
    // address is what lets the caller change the date itself.
    EXPECT_EQ(search::pvHashProbe(Own, p), search::pvBucket(Own) + 1);
    EXPECT_EQ(fields(p), fields(pvBefore[1]));
    EXPECT_EQ(search::pvBucket(Own)[1].date, 3);  // the caller dates a PV-hash hit
    EXPECT_EQ(search::pvHashProbe(High | 0x999u, p), nullptr);
}

// This lookup takes only the first match of each table. The TT move ranks by the depth of its
// lower bound, and a PV move replaces it only when strictly deeper: PV depth 10 against rank 10
// changes nothing, 11 does.
TEST_F(HashTables, BestMoveForRootOrdering) {
    // clang-format off
    const struct {
        const char* what;
        TtBucket tt;
        PvBucket pv;
        // A rank of -256 means that no move was found. It lies below every depth, so a PV move at
        // depth 0 still wins when the TT gave none.
        int move, rank;
    } cases[] = {
        {"both tables empty", {}, {}, 0, -256},
        {"only other positions", {tt(F1, 3, 0x111, 0, 9, 0, 0)}, {pv(F1, 3, 0x112, 0, 9)}, 0, -256},
        {"TT move ranked by its lower-bound depth",
         {tt(F1, 3, 0x11, 0, 30, 0, 0), tt(Lock, 3, 0x111, 0, 9, 0, 20)}, {}, 0x111, 9},
        {"TT move without a lower bound ranks 0", {tt(Lock, 3, 0x111, 0, 0, 50, 10)}, {}, 0x111, 0},
        {"first TT match has no move: none, a later match is not looked at",
         {tt(Lock, 3, 0, 0, 9, 0, 0), {}, tt(Lock, 3, 0x222, 0, 12, 0, 0)}, {}, 0, -256},
        {"PV entry as deep as the TT move does not replace it",
         {tt(Lock, 3, 0x111, 0, 10, 0, 0)}, {pv(F1, 3, 0x11, 0, 40), pv(Lock, 3, 0x333, 0, 10)},
         0x111, 10},
        {"deeper PV entry replaces the TT move",
         {tt(Lock, 3, 0x111, 0, 10, 0, 0)}, {pv(Lock, 3, 0x333, 0, 11)}, 0x333, 11},
        {"PV entry without a move leaves the TT move",
         {tt(Lock, 3, 0x111, 0, 10, 0, 0)}, {pv(Lock, 3, 0, 0, 15)}, 0x111, 10},
        {"only the first matching PV entry counts",
         {tt(Lock, 3, 0x111, 0, 10, 0, 0)}, {pv(Lock, 3, 0, 0, 15), pv(Lock, 3, 0x333, 0, 20)},
         0x111, 10},
        {"PV move alone, even at depth 0", {tt(Lock, 3, 0, 0, 9, 0, 0)}, {pv(Lock, 3, 0x333, 0, 0)},
         0x333, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        search::clearHashTables();
        // Differs from the date 3 of the prepared entries, so a lookup that refreshed dates would
        // fail the comparison below.
        search::ttDate = StoreDate;
        fill(c.tt);
        fill(c.pv);
        const search::RankedMove best = search::ttBestMove(Own);
        EXPECT_EQ(std::pair(int(best.move), best.rank), std::pair(c.move, c.rank)) << c.what;
        // The lookup must only read: all four entries of both buckets have to come out unchanged,
        // dates included.
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(fields(search::ttBucket(Own)[i]), fields(c.tt[i]))
                << c.what << ", entry " << i;
            EXPECT_EQ(fields(search::pvBucket(Own)[i]), fields(c.pv[i]))
                << c.what << ", PV entry " << i;
        }
    }
}

// Unlike the lookup for root ordering, this one goes through all matches of both buckets and skips
// those without a move. The deepest wins and the earliest among equals, so a PV move again needs
// strictly more depth than the TT move.
TEST_F(HashTables, BestMoveForPrintingTheLine) {
    // clang-format off
    const struct {
        const char* what;
        TtBucket tt;
        PvBucket pv;
        // Move 0 means none was found. Upper-bound depths do not count: 0x333 with lower depth 4
        // and upper depth 25 loses to 0x444 with lower depth 6.
        int move;
    } cases[] = {
        {"both tables empty", {}, {}, 0},
        {"deepest lower bound among all matches, the earliest of equals",
         {tt(Lock, 3, 0x111, 0, 5, 0, 0), tt(Lock, 3, 0x222, 0, 9, 0, 0),
          tt(Lock, 3, 0x333, 0, 9, 0, 0), tt(Lock, 3, 0x444, 0, 3, 0, 0)},
         {}, 0x222},
        {"other locks, missing moves and upper-bound depths do not count",
         {tt(F1, 3, 0x111, 0, 30, 0, 0), tt(Lock, 3, 0, 0, 20, 0, 0),
          tt(Lock, 3, 0x333, 0, 4, 0, 25), tt(Lock, 3, 0x444, 0, 6, 0, 0)},
         {}, 0x444},
        {"a TT move at lower-bound depth 0 still counts",
         {tt(Lock, 3, 0x111, 0, 0, 0, 5)}, {}, 0x111},
        {"PV entry as deep as the TT move does not replace it",
         {tt(Lock, 3, 0x111, 0, 9, 0, 0)}, {pv(Lock, 3, 0x555, 0, 9)}, 0x111},
        {"deeper PV entries: the deepest, the earliest of equals",
         {tt(Lock, 3, 0x111, 0, 9, 0, 0)},
         {pv(Lock, 3, 0x555, 0, 10), pv(Lock, 3, 0x666, 0, 12), pv(Lock, 3, 0x777, 0, 12),
          pv(F1, 3, 0x888, 0, 40)},
         0x666},
        {"PV entries without a move are skipped, later ones still count",
         {tt(Lock, 3, 0x111, 0, 9, 0, 0)},
         {pv(Lock, 3, 0, 0, 20), pv(Lock, 3, 0x555, 0, 10)}, 0x555},
        {"PV move alone at depth 0", {}, {pv(Lock, 3, 0x555, 0, 0)}, 0x555},
    };
    // clang-format on
    for (const auto& c : cases) {
        search::clearHashTables();
        fill(c.tt);
        fill(c.pv);
        // The result is a move without a rank, so the table contents alone decide and no current
        // date has to be set.
        EXPECT_EQ(int(search::ttBestMoveForPv(Own)), c.move) << c.what;
    }
}

// The date goes up by one for each new position until it stands at 32768. The next step dates all
// entries 1 and goes on from 2, so old entries still count as older than the new date.
TEST_F(HashTables, NewPositionDateAndItsRestart) {
    TtEntry* tt0 = search::ttBucket(0);
    PvTtEntry* pv0 = search::pvBucket(0);
    // First, somewhere inside and last entry of each table.
    TtEntry* ttMarked[] = {tt0, search::ttBucket(Own) + 2, tt0 + SmallMask + 3};
    // Both masks give the first entry of the last bucket, so adding 3 reaches the very last entry,
    // where a loop that ends too early would show.
    PvTtEntry* pvMarked[] = {pv0, search::pvBucket(Own) + 1, pv0 + search::PvHashMask + 3};
    // The two dates differ from each other and from 0 and 1, so neither an untouched nor a
    // restarted entry can be mistaken for the other.
    const TtEntry ttMark = tt(Lock, 30000, 0x111, -5, 9, 7, 11, 3);
    const PvTtEntry pvMark = pv(Lock, 32768, 0x222, -6, 8, 4, 2);

    const struct {
        // 32767 to 32768 is the last ordinary step, and 32768 to 2 is the restart.
        int from, to;
        bool restart;
    } cases[] = {{1, 2, false}, {500, 501, false}, {32767, 32768, false}, {32768, 2, true}};
    for (const auto& c : cases) {
        search::clearHashTables();
        // The marks are written after the clearing, which would wipe them, and again in each row,
        // because a restart changes their dates.
        for (TtEntry* e : ttMarked) *e = ttMark;
        for (PvTtEntry* e : pvMarked) *e = pvMark;
        search::ttDate = std::uint16_t(c.from);
        search::advanceDateForNewPosition();
        EXPECT_EQ(search::ttDate, c.to) << "from " << c.from;

        TtEntry ttExpected = ttMark;
        PvTtEntry pvExpected = pvMark;
        // A restart may change nothing but the date: move, values, depths and the reserved field
        // have to survive it.
        if (c.restart) ttExpected.date = pvExpected.date = 1;
        for (const TtEntry* e : ttMarked)
            EXPECT_EQ(fields(*e), fields(ttExpected)) << "from " << c.from;
        for (const PvTtEntry* e : pvMarked)
            EXPECT_EQ(fields(*e), fields(pvExpected)) << "from " << c.from;

        // A restart dates empty entries too. Without one they keep the 0 that clearing gave them.
        const int wanted = c.restart ? 1 : 0;  // dates of the entries never written
        // Scans the whole table. Without a restart exactly the three marked entries differ from 0;
        // after one, no entry may differ from 1, which shows that the pass left none out.
        EXPECT_EQ(std::count_if(tt0, tt0 + SmallCount,
                                [&](const TtEntry& e) { return e.date != wanted; }),
                  c.restart ? 0 : 3)
            << "from " << c.from;
        EXPECT_EQ(std::count_if(pv0, pv0 + search::PvHashCount,
                                [&](const PvTtEntry& e) { return e.date != wanted; }),
                  c.restart ? 0 : 3)
            << "from " << c.from;
    }
}

// Dirties the first, one inner and the last entry of each table with non-zero bytes, then expects
// every byte of both to be zero, so an end missed by the clearing is found.
TEST_F(HashTables, ClearEmptiesBothTablesAndRestartsTheDate) {
    TtEntry* tt0 = search::ttBucket(0);
    PvTtEntry* pv0 = search::pvBucket(0);
    for (TtEntry* e : {tt0, search::ttBucket(Own) + 3, tt0 + SmallMask + 3})
        std::memset(e, 0xA5, sizeof *e);
    for (PvTtEntry* e : {pv0, search::pvBucket(Own) + 3, pv0 + search::PvHashMask + 3})
        std::memset(e, 0xA5, sizeof *e);
    search::ttDate = 777;
    search::clearHashTables();
    // The date starts at 1 and not 0, so cleared entries, whose date is 0, do not look like
    // entries of the current search.
    EXPECT_EQ(search::ttDate, 1);
    EXPECT_TRUE(allZero(tt0, std::size_t(SmallCount) * sizeof(TtEntry)));
    EXPECT_TRUE(allZero(pv0, std::size_t(search::PvHashCount) * sizeof(PvTtEntry)));
}

// "hashfull" is per mille of the table's first 1,000 entries that carry
// the current date; older dates and entries past the sample do not count.
TEST_F(HashTables, HashfullIsPerMilleOfTheSampleWithTheCurrentDate) {
    struct Case {
        int current;      // entries of the sample with the current date
        // In each row current and older together stay within the 1000 entries of the sample; more
        // would make the spreading below write entries twice.
        int older;        // entries of the sample with the date before
        int pastSample;   // entries after the sample with the current date
        int perMille;
    } cases[] = {
        {0, 0, 0, 0},       {7, 0, 0, 7},       {250, 0, 0, 250},   {999, 0, 0, 999},
        {1000, 0, 0, 1000}, {0, 1000, 0, 0},    {300, 400, 0, 300}, {0, 0, 5000, 0},
        {125, 0, 5000, 125},
    };
    TtEntry* table = search::ttBucket(0);
    for (const Case& c : cases) {
        search::clearHashTables();
        // Set after the clearing, which puts it back to 1. Cleared entries have date 0 and so
        // count neither as current nor as one step older.
        search::ttDate = 40;
        // Spread over the sample, so that no count is a run from its start.
        for (int i = 0; i < c.current + c.older; i++) table[(i * 7) % 1000].date = i < c.current ? 40 : 39;
        // Starts right behind the sample, at index 1000, and reaches index 5999 at most, well
        // inside the small table. The row with 125 current entries must still give 125.
        for (int i = 0; i < c.pastSample; i++) table[1000 + i].date = 40;
        EXPECT_EQ(search::hashfull(), c.perMille)
            << c.current << " current, " << c.older << " older, " << c.pastSample << " past the sample";
    }
}
