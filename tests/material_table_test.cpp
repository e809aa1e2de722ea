#include "eval/material_table.h"

#include <gtest/gtest.h>

#include "board/position.h"
#include "tests/test_support.h"

using namespace eval;

namespace {

struct Counts {
    int wQ, bQ, wR, bR, wBl, bBl, wBd, bBd, wN, bN, wP, bP;
};

int indexOf(const Counts& c) {
    return c.wQ + 3 * c.bQ + 9 * c.wR + 27 * c.bR + 81 * c.wBl + 162 * c.bBl + 324 * c.wBd +
           648 * c.bBd + 1296 * c.wN + 3888 * c.bN + 11664 * c.wP + 104976 * c.bP;
}

Counts countsOf(int index) {
    Counts c{};
    int* digit[] = {&c.wQ,  &c.bQ,  &c.wR, &c.bR, &c.wBl, &c.bBl,
                    &c.wBd, &c.bBd, &c.wN, &c.bN, &c.wP,  &c.bP};
    constexpr int radix[] = {3, 3, 3, 3, 2, 2, 2, 2, 3, 3, 9, 9};
    for (int i = 0; i < 12; i++) {
        *digit[i] = index % radix[i];
        index /= radix[i];
    }
    return c;
}

// White's men become Black's and the other way round, bishops keeping their
// square colour.
Counts coloursSwapped(const Counts& c) {
    return {c.bQ, c.wQ, c.bR, c.wR, c.bBl, c.wBl, c.bBd, c.wBd, c.bN, c.wN, c.bP, c.wP};
}

// Light-squared bishops become dark-squared ones and back, on both sides.
Counts squareColoursSwapped(const Counts& c) {
    return {c.wQ, c.bQ, c.wR, c.bR, c.wBd, c.bBd, c.wBl, c.bBl, c.wN, c.bN, c.wP, c.bP};
}

struct Expected {
    const char* name;
    Counts counts;
    int score, whiteScale, blackScale, phase;
    bool whiteFlag, blackFlag;
};

class MaterialTable : public ::testing::Test {
protected:
    void SetUp() override { testing_support::initEngineTables(); }
};

}  // namespace

// Each expected entry is worked out by hand from the material vector, the
// three-segment phase blend and the scale rules.
TEST_F(MaterialTable, HandComputedEntries) {
    // clang-format off
    const Expected cases[] = {
        // name                     wQ bQ wR bR wBl bBl wBd bBd wN bN wP bP  score  wS  bS  ph  wF     bF
        {"start position",         {1, 1, 2, 2, 1,  1,  1,  1,  2, 2, 8, 8},    0, 15, 15, 32, false, false},
        {"KN v K",                 {0, 0, 0, 0, 0,  0,  0,  0,  1, 0, 0, 0},   21,  0,  0,  1, false, true},
        {"KNN v K",                {0, 0, 0, 0, 0,  0,  0,  0,  2, 0, 0, 0},  645,  0,  0,  2, false, true},
        {"KNN v KP: 3/15",         {0, 0, 0, 0, 0,  0,  0,  0,  2, 0, 0, 1},  104, 10, 13,  2, false, true},
        {"opposite bishops",       {0, 0, 0, 0, 1,  0,  0,  1,  0, 0, 4, 3},  121,  7,  7,  2, true,  true},
        {"same-colour bishops",    {0, 0, 0, 0, 1,  1,  0,  0,  0, 0, 4, 3},  121, 15, 15,  2, true,  true},
        {"KRP v KR",               {0, 0, 1, 1, 0,  0,  0,  0,  0, 0, 1, 0},   82, 11, 10,  6, false, false},
        {"queen ending",           {1, 1, 0, 0, 0,  0,  0,  0,  0, 0, 2, 1},  105, 13, 13, 12, false, false},
        {"rook, opposite bishops", {0, 0, 1, 1, 1,  0,  0,  1,  0, 0, 3, 2},  108, 12, 12,  8, false, false},
        {"KBN v K",                {0, 0, 0, 0, 1,  0,  0,  0,  1, 0, 0, 0},  673, 15,  0,  2, false, true},
        {"KBB v K",                {0, 0, 0, 0, 1,  0,  1,  0,  0, 0, 0, 0},  775, 15,  0,  2, false, true},
        {"KBB v KN",               {0, 0, 0, 0, 1,  0,  1,  0,  0, 1, 0, 0},  441, 10,  0,  3, false, false},
        {"KB v KN",                {0, 0, 0, 0, 1,  0,  0,  0,  0, 1, 0, 0},    1,  0,  0,  2, true,  false},
        {"KP v K",                 {0, 0, 0, 0, 0,  0,  0,  0,  0, 0, 1, 0},  250, 13,  0,  0, true,  true},
        {"KQ v KR",                {1, 0, 0, 1, 0,  0,  0,  0,  0, 0, 0, 0},  461, 15, 10,  9, false, false},
        {"KQQ v KN",               {2, 0, 0, 0, 0,  0,  0,  0,  0, 1, 0, 0}, 1652, 10,  0, 13, false, false},
        {"KP v KR",                {0, 0, 0, 1, 0,  0,  0,  0,  0, 0, 1, 0}, -471, 13, 10,  3, true,  false},
    };
    // clang-format on
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        MaterialEntry e = materialTable[indexOf(c.counts)];
        EXPECT_EQ(materialScoreOf(e), c.score);
        EXPECT_EQ(whiteScaleOf(e), c.whiteScale);
        EXPECT_EQ(blackScaleOf(e), c.blackScale);
        EXPECT_EQ(phaseOf(e), c.phase);
        EXPECT_EQ(whiteAtMostOneBishop(e), c.whiteFlag);
        EXPECT_EQ(blackAtMostOneBishop(e), c.blackFlag);
    }
}

// Every rule exists once per colour and the divisions truncate toward zero,
// so exchanging the colours negates the score exactly and swaps the rest.
TEST_F(MaterialTable, ColourSwapNegatesScoreAndSwapsScales) {
    for (int index = 0; index < MaterialTableSize; index++) {
        MaterialEntry e = materialTable[index];
        MaterialEntry s = materialTable[indexOf(coloursSwapped(countsOf(index)))];
        ASSERT_EQ(materialScoreOf(s), -materialScoreOf(e)) << index;
        ASSERT_EQ(whiteScaleOf(s), blackScaleOf(e)) << index;
        ASSERT_EQ(blackScaleOf(s), whiteScaleOf(e)) << index;
        ASSERT_EQ(phaseOf(s), phaseOf(e)) << index;
        ASSERT_EQ(whiteAtMostOneBishop(s), blackAtMostOneBishop(e)) << index;
        ASSERT_EQ(blackAtMostOneBishop(s), whiteAtMostOneBishop(e)) << index;
        ASSERT_LE(phaseOf(e), 32) << index;
    }
}

// Only whether bishops stand on the same or on opposite colours matters.
TEST_F(MaterialTable, SquareColoursOfTheBishopsAreInterchangeable) {
    for (int index = 0; index < MaterialTableSize; index++)
        ASSERT_EQ(materialTable[indexOf(squareColoursSwapped(countsOf(index)))],
                  materialTable[index])
            << index;
}

// The board's material index names the same entry as the counts: bishops are
// told apart by the colour of their squares.
TEST_F(MaterialTable, PositionIndexSelectsTheEntryOfItsCounts) {
    // White's bishop on c4 is light-squared, Black's on c5 dark-squared.
    testing_support::setPosition("r5k1/5pp1/8/2b5/2B5/8/5PPP/R5K1 w - - 0 1");
    Counts rookAndOppositeBishops{0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 3, 2};
    ASSERT_EQ(board::current->material, indexOf(rookAndOppositeBishops));
    MaterialEntry e = materialTable[board::current->material];
    EXPECT_EQ(whiteScaleOf(e), 12);
    EXPECT_EQ(blackScaleOf(e), 12);
}
