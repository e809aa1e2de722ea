/*
 * Checks the board's lookup tables in two ways: slider lookups and population counts against a
 * second, independent computation on random boards, the other tables against squares worked out by
 * hand. The table tests run on a fixture whose set-up calls initEngineTables, which builds
 * everything on its first call in the process and costs nothing later. The tests only read the
 * tables, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <random>

#include "board/bitboard.h"
#include "board/magics.h"
#include "board/tables.h"
#include "platform/cpu.h"
#include "tests/test_support.h"

using namespace board;

namespace {

class Tables : public ::testing::Test {
protected:
    void SetUp() override { testing_support::initEngineTables(); }
};

Bitboard squares(std::initializer_list<Square> list) {
    Bitboard b = 0;
    for (Square s : list) b |= bit(s);
    return b;
}

// Files count from 0 at a and ranks from 0 at 1, so e4 is 4 + 8 * 3 = 28. The name must hold a
// valid file letter and rank digit, as nothing is checked.
constexpr Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

}  // namespace

// The fixed seed gives the same boards in every run, so a mismatch can be reproduced; the first
// one ends the test and prints its square.
TEST_F(Tables, MagicLookupsEqualRayWalksOnRandomOccupancies) {
    std::mt19937_64 random(12345);
    for (Square s = 0; s < 64; s++) {
        for (int i = 0; i < 2000; i++) {
            // Sparse and dense boards alike.
            Bitboard occupied = random() & random();
            // Even rounds fill about a quarter of the squares, odd ones about five eighths.
            if (i & 1) occupied |= random();
            ASSERT_EQ(bishopAttacks(s, occupied), slidingAttacksByWalk(s, occupied, true)) << s;
            ASSERT_EQ(rookAttacks(s, occupied), slidingAttacksByWalk(s, occupied, false)) << s;
        }
    }
}

// 64 minus the shift is the number of index bits, one for each square whose occupancy can change
// the attacks. The last square of a ray is left out, as nothing lies behind it: a bishop on a1
// needs b2 to g7, 6 bits and 64 entries.
TEST_F(Tables, SliderBlocksHaveTheMinimalLayout) {
    EXPECT_EQ(64 - bishopShift[sq("a1")], 6);
    EXPECT_EQ(64 - bishopShift[sq("d4")], 9);
    EXPECT_EQ(64 - bishopShift[sq("c3")], 7);
    EXPECT_EQ(64 - bishopShift[sq("b2")], 5);
    EXPECT_EQ(64 - rookShift[sq("h8")], 12);
    EXPECT_EQ(64 - rookShift[sq("e1")], 11);
    EXPECT_EQ(64 - rookShift[sq("e4")], 10);
    // The bishops' blocks come first: 4 of 64 entries, 44 of 32, 12 of 128 and 4 of 512 make 5248.
    EXPECT_EQ(rookOffset[0], 5248);
    EXPECT_EQ(rookOffset[63] + (1 << (64 - rookShift[63])), SliderTableSize);
}

TEST_F(Tables, AttackAndLineExamples) {
    EXPECT_EQ(rookAttacks(sq("a1"), 0), (fileMask[0] | rankMask[0]) & ~bit(sq("a1")));
    EXPECT_EQ(popCount(rookAttacks(sq("a1"), 0)), 14);
    EXPECT_EQ(popCount(bishopAttacks(sq("d4"), 0)), 13);
    // A blocker of either colour is included, the squares behind it are not.
    Bitboard blocked = rookAttacks(sq("a1"), bit(sq("a4")));
    EXPECT_TRUE(blocked & bit(sq("a4")));
    EXPECT_FALSE(blocked & bit(sq("a5")));

    EXPECT_EQ(betweenMask[sq("a1")][sq("h8")],
              squares({sq("b2"), sq("c3"), sq("d4"), sq("e5"), sq("f6"), sq("g7")}));
    EXPECT_EQ(betweenMask[sq("a1")][sq("b3")], 0u);
    EXPECT_EQ(betweenMask[sq("e1")][sq("e4")], squares({sq("e2"), sq("e3")}));
    // Unlike betweenMask, the line runs on to both edges of the board, and the two squares that
    // define it are left out.
    EXPECT_EQ(lineThrough[sq("c3")][sq("e5")],
              squares({sq("a1"), sq("b2"), sq("d4"), sq("f6"), sq("g7"), sq("h8")}));
    EXPECT_EQ(lineThrough[sq("a1")][sq("b3")], 0u);
    EXPECT_EQ(lineThrough[sq("b1")][sq("b5")], fileMask[1] & ~squares({sq("b1"), sq("b5")}));
}

TEST_F(Tables, LeaperAndZoneExamples) {
    for (Square s = 0; s < 64; s++) EXPECT_TRUE(knightCheckReach[s] & bit(s)) << s;
    EXPECT_EQ(popCount(knightAttacks[sq("a1")]), 2);
    EXPECT_EQ(popCount(knightAttacks[sq("e4")]), 8);
    EXPECT_EQ(popCount(kingAttacks[sq("e4")]), 8);
    EXPECT_EQ(popCount(kingZone2[sq("e4")]), 24);
    EXPECT_EQ(popCount(kingZone2[sq("a1")]), 8);
    // A knight on g1 reaches f3, which attacks e5: g1 is in the reach of e5.
    EXPECT_TRUE(knightCheckReach[sq("e5")] & bit(sq("g1")));
    // A knight changes square colour with each jump, so two jumps can never lead from e4 to a
    // square of the other colour such as e5.
    EXPECT_FALSE(knightCheckReach[sq("e5")] & bit(sq("e4")));
    EXPECT_EQ(centreDiagonal[sq("b2")], diagLine[sq("b2")]);
    EXPECT_EQ(centreDiagonal[sq("g2")], antiDiagLine[sq("g2")]);
}

TEST_F(Tables, PawnMasksAndFileSets) {
    EXPECT_EQ(pawnMasks[WhitePawnAttacks][sq("a2")], bit(sq("b3")));
    EXPECT_EQ(pawnMasks[BlackPawnAttacks][sq("e5")], squares({sq("d4"), sq("f4")}));
    EXPECT_EQ(pawnMasks[WhitePush][sq("e8")], 0u);
    EXPECT_EQ(pawnMasks[BlackPush][sq("e1")], 0u);
    EXPECT_EQ(pawnMasks[WhiteFrontSpan][sq("e6")], squares({sq("e7"), sq("e8")}));
    EXPECT_EQ(pawnMasks[BlackFrontSpan][sq("e3")], squares({sq("e2"), sq("e1")}));
    EXPECT_EQ(pawnMasks[AdjacentSameOrBelow][sq("a2")], squares({sq("b1"), sq("b2")}));
    EXPECT_EQ(pawnMasks[AdjacentSameOrAbove][sq("h7")], squares({sq("g7"), sq("g8")}));

    EXPECT_EQ(adjacentFiles[0], fileMask[1]);
    EXPECT_EQ(adjacentFiles[4], fileMask[3] | fileMask[5]);
    // The three files are ordered from the board's edge inwards, so a king on f gives g, f, e. A
    // king on an edge file still gets three files.
    struct { int kingFile; int files[3]; } shelters[] = {
        {0, {0, 1, 2}}, {7, {7, 6, 5}}, {2, {1, 2, 3}}, {5, {6, 5, 4}}};
    for (const auto& c : shelters)
        for (int k = 0; k < 3; k++) EXPECT_EQ(shelterFiles[k][c.kingFile], fileMask[c.files[k]]);
    EXPECT_EQ(ranksAbove[6], rankMask[7]);
    EXPECT_EQ(ranksBelow[0], 0u);
    EXPECT_EQ(filesEast[6], fileMask[7]);
    EXPECT_EQ(filesWest[1], fileMask[0]);
}

TEST(PopCount, BothFormsAgree) {
    std::mt19937_64 random(7);
    EXPECT_EQ(popCount<PopCount::Portable>(~0ull), 64);
    EXPECT_EQ(popCount<PopCount::Portable>(0), 0);
    for (int i = 0; i < 100000; i++) {
        Bitboard x = random();
        if (i & 1) x &= random();
        ASSERT_EQ(popCount<PopCount::Portable>(x), __builtin_popcountll(x));
        // The hardware form is run only where the processor reports the instruction; elsewhere the
        // portable form alone is tested.
        if (platform::hasPopcntInstruction()) {
            ASSERT_EQ(popCount<PopCount::Hardware>(x), __builtin_popcountll(x));
        }
    }
}
