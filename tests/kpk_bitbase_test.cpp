#include "eval/kpk_bitbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/tables.h"
#include "tests/test_support.h"

using namespace board;
using eval::kpkBitbase;
using eval::kpkWins;

namespace {

constexpr Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

constexpr Square mirrorFile(Square s) { return s ^ 7; }

bool touches(Square a, Square b) { return (kingAttacks[a] & bit(b)) != 0; }

bool wins(int mover, Square pawn, Square strong, Square weak) {
    return (kpkBitbase[mover][pawn][strong] & bit(weak)) != 0;
}

// A position the table describes: the pawn between the second and seventh
// ranks, three different squares, the kings apart.
bool isLegal(Square pawn, Square strong, Square weak) {
    return rankOf(pawn) >= 1 && rankOf(pawn) <= 6 && pawn != strong && pawn != weak &&
           strong != weak && !touches(strong, weak);
}

class KpkBitbase : public ::testing::Test {
protected:
    void SetUp() override { testing_support::initEngineTables(); }
};

}  // namespace

TEST_F(KpkBitbase, KnownPositions) {
    struct Case {
        const char *strong, *pawn, *weak;
        bool winsWithPawnSideToMove, winsWithDefenderToMove;
    };
    const Case cases[] = {
        {"e5", "e4", "e7", false, true},  // the opposition: the side to move gives way
        {"e6", "e5", "e8", true, true},
        {"b6", "a5", "a8", false, false},  // a rook pawn with the defender in the corner
        {"e6", "e7", "e8", true, false},   // Kd6 wins; to move, the defender is stalemated
        {"a1", "e7", "d7", false, false},  // the new queen is taken, or else the pawn
        {"h1", "a2", "g5", true, false},   // only the double step outruns the king
        {"f7", "e7", "d7", true, true},    // the king guards the queening square
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.strong) + c.pawn + c.weak);
        Square strong = sq(c.strong), pawn = sq(c.pawn), weak = sq(c.weak);
        EXPECT_EQ(kpkWins(White, White, pawn, strong, weak), c.winsWithPawnSideToMove);
        EXPECT_EQ(kpkWins(White, Black, pawn, strong, weak), c.winsWithDefenderToMove);

        // The same position with the colours exchanged, ranks mirrored.
        auto flipped = [](Square s) { return s ^ 56; };
        EXPECT_EQ(kpkWins(Black, Black, flipped(pawn), flipped(strong), flipped(weak)),
                  c.winsWithPawnSideToMove);
        EXPECT_EQ(kpkWins(Black, White, flipped(pawn), flipped(strong), flipped(weak)),
                  c.winsWithDefenderToMove);
    }
}

// Files are interchangeable in this ending: the a-pawn is the h-pawn seen in
// a mirror.
TEST_F(KpkBitbase, MirroringTheFilesKeepsTheResult) {
    for (int mover = 0; mover < 2; mover++)
        for (Square pawn = 0; pawn < 64; pawn++)
            for (Square strong = 0; strong < 64; strong++)
                for (Square weak = 0; weak < 64; weak++)
                    ASSERT_EQ(wins(mover, pawn, strong, weak),
                              wins(mover, mirrorFile(pawn), mirrorFile(strong), mirrorFile(weak)))
                        << mover << " " << pawn << " " << strong << " " << weak;
}

// The result of every position follows from the results its moves lead to:
// the pawn's side wins when one move wins, the defender holds when one move
// holds. A build that stopped before the results settled breaks this.
TEST_F(KpkBitbase, EveryResultFollowsFromTheMoves) {
    for (Square pawn = sq("a2"); pawn <= sq("h7"); pawn++)
        for (Square strong = 0; strong < 64; strong++)
            for (Square weak = 0; weak < 64; weak++) {
                if (!isLegal(pawn, strong, weak)) continue;
                Bitboard pawnAttacks = pawnAttackMask<White>(pawn);

                if (!(pawnAttacks & bit(weak))) {
                    bool winningMove = false;
                    Bitboard kingMoves = kingAttacks[strong] & ~bit(pawn) & ~kingAttacks[weak];
                    while (kingMoves) winningMove |= wins(1, pawn, popLowest(kingMoves), weak);
                    Square push = pawn + 8;
                    if (push != strong && push != weak) {
                        if (rankOf(push) == 7)
                            winningMove |= !touches(weak, push) || touches(strong, push);
                        else
                            winningMove |= wins(1, push, strong, weak);
                        Square doublePush = pawn + 16;
                        if (rankOf(pawn) == 1 && doublePush != strong && doublePush != weak)
                            winningMove |= wins(1, doublePush, strong, weak);
                    }
                    ASSERT_EQ(wins(0, pawn, strong, weak), winningMove)
                        << pawn << " " << strong << " " << weak;
                }

                bool holdingMove = false;
                Bitboard kingMoves = kingAttacks[weak] & ~pawnAttacks & ~kingAttacks[strong];
                if (!kingMoves) holdingMove = true;  // a king and pawn never mate
                while (kingMoves) {
                    Square to = popLowest(kingMoves);
                    holdingMove |= to == pawn || !wins(0, pawn, strong, to);
                }
                ASSERT_EQ(wins(1, pawn, strong, weak), !holdingMove)
                    << pawn << " " << strong << " " << weak;
            }
}

TEST_F(KpkBitbase, DefenderTakingTheUndefendedPawnDraws) {
    for (Square pawn = 0; pawn < 64; pawn++)
        for (Square strong = 0; strong < 64; strong++)
            for (Square weak = 0; weak < 64; weak++)
                if (isLegal(pawn, strong, weak) && touches(weak, pawn) && !touches(strong, pawn)) {
                    ASSERT_FALSE(wins(1, pawn, strong, weak))
                        << pawn << " " << strong << " " << weak;
                }
}

TEST_F(KpkBitbase, PawnOnTheSeventhPromotingSafelyWins) {
    for (Square pawn = sq("a7"); pawn <= sq("h7"); pawn++)
        for (Square strong = 0; strong < 64; strong++)
            for (Square weak = 0; weak < 64; weak++) {
                Square queening = pawn + 8;
                bool defenderInCheck = pawnAttackMask<White>(pawn) & bit(weak);
                bool safe = !touches(weak, queening) || touches(strong, queening);
                if (isLegal(pawn, strong, weak) && !defenderInCheck && strong != queening &&
                    weak != queening && safe) {
                    ASSERT_TRUE(wins(0, pawn, strong, weak))
                        << pawn << " " << strong << " " << weak;
                }
            }
}

TEST_F(KpkBitbase, RookPawnWithTheDefenderInTheCornerDraws) {
    for (Square pawn = sq("a2"); pawn <= sq("a7"); pawn += 8)
        for (Square strong = 0; strong < 64; strong++)
            for (int mover = 0; mover < 2; mover++)
                EXPECT_FALSE(wins(mover, pawn, strong, sq("a8")))
                    << mover << " " << pawn << " " << strong;
}

// The builder owes nothing to what the table held before.
TEST_F(KpkBitbase, RebuildingOverGarbageGivesTheSameTable) {
    std::vector<Bitboard> before(&kpkBitbase[0][0][0], &kpkBitbase[0][0][0] + 2 * 64 * 64);
    std::memset(kpkBitbase, 0xFF, sizeof kpkBitbase);
    eval::buildKpkBitbase();
    EXPECT_EQ(std::memcmp(before.data(), kpkBitbase, sizeof kpkBitbase), 0);
}
