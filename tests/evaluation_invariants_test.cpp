// Properties of the evaluation over every position of the game corpus: the
// attack, pin and threat sets against definitions computed square by square,
// colour-flip symmetry of the score, agreement of the two popcount builds,
// and the per-record cache.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "board/fen.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "platform/cpu.h"
#include "tests/evaluation_support.h"
#include "tests/games_corpus.h"
#include "tests/test_support.h"

using namespace board;
using testing_support::setPosition;

namespace {

// ---- Reference attack sets, from the placement alone ----

Bitboard offsetSquare(Square s, int df, int dr) {
    int f = fileOf(s) + df, r = rankOf(s) + dr;
    return f >= 0 && f < 8 && r >= 0 && r < 8 ? bit(makeSquare(f, r)) : 0;
}

constexpr int knightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                   {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kingSteps[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                 {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int rookRays[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int bishopRays[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

Bitboard leaperReach(Square s, const int (&steps)[8][2]) {
    Bitboard b = 0;
    for (const auto& d : steps) b |= offsetSquare(s, d[0], d[1]);
    return b;
}

// Squares reached along the rays, up to and including the first man.
Bitboard rayReach(Square s, const int (&rays)[4][2]) {
    Bitboard b = 0;
    for (const auto& d : rays) {
        Square t = s;
        while (Bitboard next = offsetSquare(t, d[0], d[1])) {
            b |= next;
            t = lowestSquare(next);
            if (placement.squares[t]) break;
        }
    }
    return b;
}

// Men on the ray from s up to the target, if the target lies on one of the rays.
int menBetween(Square s, Square target, const int (&rays)[4][2], Square& blocker) {
    for (const auto& d : rays) {
        int men = 0;
        for (Square t = s; Bitboard next = offsetSquare(t, d[0], d[1]);) {
            t = lowestSquare(next);
            if (t == target) return men;
            if (placement.squares[t]) men++, blocker = t;
        }
    }
    return -1;
}

struct ReferenceSets {
    Bitboard attacks[2] = {}, pawnAttacks[2] = {}, kingBlockers[2] = {}, pawnThreats = 0;
};

ReferenceSets referenceSets() {
    ReferenceSets ref;
    Bitboard attackedBy[64] = {};  // per square: attackers of each colour, as men's squares
    Square kings[2] = {};
    for (Square s = 0; s < 64; s++)
        if (isKing(placement.squares[s])) kings[colorOf(placement.squares[s])] = s;
    for (Square s = 0; s < 64; s++) {
        int code = placement.squares[s];
        if (!code) continue;
        int us = colorOf(code);
        Bitboard a = 0;
        if (isPawn(code)) {
            int dr = us == White ? 1 : -1;
            a = offsetSquare(s, -1, dr) | offsetSquare(s, 1, dr);
            ref.pawnAttacks[us] |= a;
        } else if (isKnight(code)) {
            a = leaperReach(s, knightSteps);
        } else if (isKing(code)) {
            a = leaperReach(s, kingSteps);
        } else {
            if (isBishop(code) || isQueen(code)) a |= rayReach(s, bishopRays);
            if (isRook(code) || isQueen(code)) a |= rayReach(s, rookRays);
            Square blocker = 0;
            bool pinLine = ((isBishop(code) || isQueen(code)) &&
                            menBetween(s, kings[us ^ 1], bishopRays, blocker) == 1) ||
                           ((isRook(code) || isQueen(code)) &&
                            menBetween(s, kings[us ^ 1], rookRays, blocker) == 1);
            if (pinLine) ref.kingBlockers[us] |= bit(blocker);
        }
        ref.attacks[us] |= a;
        for (Bitboard t = a; t;) attackedBy[popLowest(t)] |= bit(s);
    }
    for (Square t = 0; t < 64; t++) {
        int victim = placement.squares[t];
        if (!victim || isPawn(victim)) continue;
        for (Bitboard from = attackedBy[t]; from;) {
            int attacker = placement.squares[popLowest(from)];
            if (colorOf(attacker) == colorOf(victim)) continue;
            bool threat = isPawn(attacker) ||
                          ((isKnight(attacker) || isBishop(attacker)) &&
                           (isRook(victim) || isQueen(victim))) ||
                          (isRook(attacker) && isQueen(victim));
            if (threat) ref.pawnThreats |= bit(t);
        }
    }
    return ref;
}

// ---- Colour flip ----

// Ranks reversed, colours of the men exchanged, the other side to move, and
// the castling rights and en-passant square mirrored.
std::string flippedFen(const std::string& fen) {
    std::size_t p1 = fen.find(' '), p2 = fen.find(' ', p1 + 1), p3 = fen.find(' ', p2 + 1),
                p4 = fen.find(' ', p3 + 1);
    std::string placementText = fen.substr(0, p1), rights = fen.substr(p2 + 1, p3 - p2 - 1),
                ep = fen.substr(p3 + 1, p4 == std::string::npos ? std::string::npos : p4 - p3 - 1);
    std::string ranks[8], out;
    int r = 0;
    for (char ch : placementText) {
        if (ch == '/')
            r++;
        else
            ranks[r] += std::isupper(ch) ? char(std::tolower(ch)) : char(std::toupper(ch));
    }
    for (int i = 7; i >= 0; i--) out += ranks[i] + (i ? "/" : "");
    out += fen[p1 + 1] == 'w' ? " b " : " w ";
    std::string flippedRights;
    for (char ch : std::string("KQkq")) {
        char source = std::isupper(ch) ? char(std::tolower(ch)) : char(std::toupper(ch));
        if (rights.find(source) != std::string::npos) flippedRights += ch;
    }
    out += flippedRights.empty() ? "-" : flippedRights;
    out += " ";
    out += ep == "-" ? ep : std::string{ep[0], char('1' + '8' - ep[1])};
    if (p4 != std::string::npos) out += fen.substr(p4);
    return out;
}

// A passed pawn with two or more passed pawns of its colour close by (file
// distance at most 1, rank distance at most 2): connected passers in a group
// of three or more. Pawns on a passed-pawn file stand in for the passers.
bool hasPasserGroupOfThree() {
    const eval::PawnEntry& e = *eval::pawnEntryOf(current->pawnKey);
    for (int c = 0; c < 2; c++) {
        int files = c == White ? e.whitePasserFiles : e.blackPasserFiles;
        Bitboard passers = 0;
        for (int f = 0; f < 8; f++)
            if (files >> f & 1) passers |= placement.pieceBB[WhitePawn + c] & fileMask[f];
        for (Bitboard b = passers; b;) {
            Square s = popLowest(b);
            int near = 0;
            for (Bitboard o = passers & ~bit(s); o;) {
                Square t = popLowest(o);
                near +=
                    std::abs(fileOf(s) - fileOf(t)) <= 1 && std::abs(rankOf(s) - rankOf(t)) <= 2;
            }
            if (near >= 2) return true;
        }
    }
    return false;
}

template <class F>
void forEachCorpusPosition(F&& visit) {
    for (const auto& game : testing_support::gamesCorpus())
        for (const auto& ply : game) visit(ply.fen);
}

}  // namespace

TEST(EvaluationSets, EqualDefinitionsOverTheCorpus) {
    int positions = 0;
    forEachCorpusPosition([&](const std::string& fen) {
        setPosition(fen);
        current->evalKey = 0;
        eval::evaluate();
        ReferenceSets ref = referenceSets();
        for (int c = 0; c < 2; c++) {
            ASSERT_EQ(current->attacks[c], ref.attacks[c]) << fen << " colour " << c;
            ASSERT_EQ(current->pawnAttacks[c], ref.pawnAttacks[c]) << fen << " colour " << c;
            ASSERT_EQ(current->kingBlockers[c], ref.kingBlockers[c]) << fen << " colour " << c;
        }
        ASSERT_EQ(current->pawnThreats, ref.pawnThreats) << fen;
        positions++;
    });
    EXPECT_GT(positions, 20000);
}

TEST(EvaluationSets, PinsAndDiscoveriesOfBothColours) {
    // White bishop b5 pins the knight c6; Black rook e8 has the White pawn e4
    // alone before the king e1; Black queen a5 sees its own pawn b4 and the
    // White d2 pawn before e1 — two men on that diagonal, so neither counts.
    setPosition("4r1k1/8/2n5/qB6/1p2P3/8/3P4/4K3 w - - 0 1");
    current->evalKey = 0;
    eval::evaluate();
    EXPECT_EQ(current->kingBlockers[White], 0u);
    EXPECT_EQ(current->kingBlockers[Black], bit(28));
    setPosition("4k3/8/2n5/1B6/8/8/8/4K3 w - - 0 1");
    current->evalKey = 0;
    eval::evaluate();
    EXPECT_EQ(current->kingBlockers[White], bit(42));
    EXPECT_EQ(current->kingBlockers[Black], 0u);
}

// The score of a position equals the score of its colour flip, except where
// a rule is deliberately not mirrored; the comparison leaves out exactly the
// positions those rules can reach:
// - the pawn entry visits the pawns of both colours in increasing square
//   order, and a passed pawn's connected bonus reads the earlier-found
//   neighbour on the lowest square: for White the least advanced, for Black
//   the most advanced. Pairs come out the same either way; groups of three
//   or more close passers do not;
// - a score of exactly 0 before scaling counts as favouring Black, so only
//   Black's endgame corrections run on it: in king and pawn against king the
//   bitbase bonus can then go to Black but never to White.
// Not exceptions, though they look like ones: in the material table S = 0
// takes Black's material scale, harmless because the scaled 0 is 0; and a
// rank flip turns light squares into dark ones (a light bishop becomes a
// dark one, the a-pawn's queening corner changes colour), which every rule
// follows, because bishops are told apart by the colour of their square or
// of the promotion corner, and the pin values of the two codes are equal.
TEST(EvaluationSymmetry, ColourFlipGivesTheSameScore) {
    int compared = 0, skipped = 0;
    forEachCorpusPosition([&](const std::string& fen) {
        setPosition(fen);
        auto original = testing_support::breakdownOfCurrent();
        int score = testing_support::freshEvalScore();
        bool passerGroup = hasPasserGroupOfThree();
        bool kingAndPawnAtZero =
            original.steps.damped == 0 &&
            popCount(placement.pieceBB[WhitePawn] | placement.pieceBB[BlackPawn]) == 1;
        std::string flipped = flippedFen(fen);
        setPosition(flipped);
        int mirroredScore = testing_support::freshEvalScore();
        if (passerGroup || kingAndPawnAtZero) {
            skipped++;
            return;
        }
        ASSERT_EQ(score, mirroredScore) << fen << "\nflipped: " << flipped;
        compared++;
    });
    EXPECT_GT(compared, 20000);
    EXPECT_LT(skipped, compared / 20);
}

TEST(EvaluationSymmetry, FlippedFenExamples) {
    EXPECT_EQ(flippedFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b Kq e3 0 1"),
              "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w Qk e6 0 1");
}

TEST(EvaluationBuilds, HardwareAndPortablePopCountAgree) {
    if (!platform::hasPopcntInstruction()) GTEST_SKIP() << "no population-count instruction";
    forEachCorpusPosition([&](const std::string& fen) {
        setPosition(fen);
        current->evalKey = 0;
        eval::evaluate<PopCount::Portable>();
        PositionState portable = *current;
        current->evalKey = 0;
        eval::evaluate<PopCount::Hardware>();
        ASSERT_EQ(current->evalScore, portable.evalScore) << fen;
        for (int c = 0; c < 2; c++) {
            ASSERT_EQ(current->attacks[c], portable.attacks[c]) << fen;
            ASSERT_EQ(current->kingBlockers[c], portable.kingBlockers[c]) << fen;
        }
        ASSERT_EQ(current->pawnThreats, portable.pawnThreats) << fen;
    });
}

TEST(EvaluationCache, SameRecordIsNotEvaluatedAgain) {
    setPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    current->evalKey = 0;
    eval::evaluate();
    EXPECT_EQ(current->evalKey, current->key);
    const PositionState evaluated = *current;
    current->attacks[White] = 0;
    current->evalScore = 12345;
    eval::evaluate();
    EXPECT_EQ(current->attacks[White], 0u);
    EXPECT_EQ(current->evalScore, 12345);
    current->evalKey = 0;
    eval::evaluate();
    EXPECT_EQ(current->attacks[White], evaluated.attacks[White]);
    EXPECT_EQ(current->evalScore, evaluated.evalScore);
}
