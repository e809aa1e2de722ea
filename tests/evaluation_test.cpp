// Evaluation rules pinned on small positions, with the expected values worked
// out by hand from the rules, term by term.
#include <gtest/gtest.h>

#include <string>

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/piece_terms.h"
#include "tests/engine_process.h"
#include "tests/evaluation_support.h"
#include "tests/test_support.h"

using namespace board;
using eval::EvalTerm;
using eval::pack;
using testing_support::breakdownOfCurrent;
using testing_support::freshEvalScore;
using testing_support::setPosition;

namespace {

std::string packedText(eval::PackedScore p) {
    std::string text = "(";
    text += std::to_string(eval::middlegameOf(p));
    text += ", ";
    text += std::to_string(eval::endgameOf(p));
    text += ")";
    return text;
}

}  // namespace

// One term of one side, summed over that side's men.
TEST(EvaluationTerms, HandComputedExamples) {
    struct Case {
        const char* what;
        const char* fen;
        EvalTerm term;
        Color side;
        eval::PackedScore expected;
    } cases[] = {
        // Rook d1: 14 squares (2, 3) each, next to its king at g1 (3, 1), open
        // file (23, 16) with the enemy king on it (15, 0).
        {"rook on the open king file", "3k4/p7/8/8/8/8/8/3R3K b - - 0 1", EvalTerm::Rooks, White,
         pack(69, 59)},
        {"major piece on the king's open file", "3k4/p7/8/8/8/8/8/3R3K b - - 0 1",
         EvalTerm::Threats, White, pack(5, 20)},
        // The same file with a Black pawn on d6 defended by e7: (3, 6) instead
        // of (23, 16), 11 squares of mobility (d6 is covered by a pawn), and
        // the pawn alone before the king (2, 5).
        {"rook on a half-open file", "3k4/p3p3/3p4/8/8/8/8/3R3K w - - 0 1", EvalTerm::Rooks, White,
         pack(22 + 3 + 3 + 15 + 2, 33 + 1 + 6 + 5)},
        {"major piece on the king's closed file", "3k4/p3p3/3p4/8/8/8/8/3R3K w - - 0 1",
         EvalTerm::Threats, White, pack(0, 5)},
        // Knight d5: 4 forward squares (6, 8) each, hits the loose f6 pawn (3, 4),
        // supported outpost on the fifth rank with a target (11, 13), centre file (3, 3).
        {"knight outpost", "7k/8/5p2/3N4/2P5/8/8/7K w - - 0 1", EvalTerm::Knights, White,
         pack(41, 52)},
        // Bishop b5 pins the knight c6 against e8 (2, 5), 2 forward squares (5, 5)
        // each and hits the knight (5, 5).
        {"pinned knight", "4k3/8/2n5/1B6/8/8/8/7K w - - 0 1", EvalTerm::Bishops, White,
         pack(17, 20)},
        // Knight d7 is past the outpost ranks: only its 2 forward squares count.
        {"knight on the seventh", "7k/3N4/2P5/8/8/8/8/7K w - - 0 1", EvalTerm::Knights, White,
         pack(12, 16)},
        // Knight d5 without a pawn behind it: 4 forward squares, unsupported outpost (2, 3).
        {"unsupported knight outpost", "7k/8/8/3N4/8/8/8/7K w - - 0 1", EvalTerm::Knights, White,
         pack(26, 35)},
        // Queen d1: 17 of its 19 squares are safe (h1 holds its king, d6 is
        // covered by e7) (2, 2) each, next to its king (5, 2); the d6 pawn is
        // defended, so it is no target.
        {"queen and a defended pawn", "7k/4p3/3p4/8/8/8/8/3Q3K w - - 0 1", EvalTerm::Queens, White,
         pack(39, 36)},
        // Bishop d3 (light): 4 forward squares (5, 5) each (e4 is covered by the
        // f5 pawn), hits a loose pawn (3, 4); own-colour pawns: Black c2 and f5
        // weigh 2 + 3, halved to 2, plus White a4 weighing 1: -(3, 3); the f5
        // pawn is a target ahead on its colour (0, 2), c2 is behind.
        {"bishop and its colour complex", "7k/8/8/5p2/P7/3B4/2p5/7K w - - 0 1", EvalTerm::Bishops,
         White, pack(20 - 3 + 3, 20 - 3 + 4 + 2)},
        // Rooks a7 and c7 against the king on the eighth: 9 and 14 squares,
        // open files (23, 16) each, and each sees the other on the seventh (20, 50).
        {"doubled rooks on the seventh", "6k1/R1R5/8/8/8/8/8/6K1 w - - 0 1", EvalTerm::Rooks, White,
         pack(18 + 23 + 20 + 28 + 23 + 20, 27 + 16 + 50 + 42 + 16 + 50)},
        // Rook a8 in front of the a7 passer: -(100, 100), no enemy ahead (25, 50),
        // safe path (20, 40); the stop square is not free.
        {"rook in front of its seventh-rank passer", "R7/P5k1/8/8/8/8/8/K7 w - - 0 1",
         EvalTerm::PassedPawns, White, pack(-55, -10)},
        {"rook behind the line of its passer", "8/P5k1/8/8/8/8/8/KR6 w - - 0 1",
         EvalTerm::PassedPawns, White, pack(55, 110)},
        // The queening square a8 is covered by the Black king only: no safe path.
        {"passer with the king in front", "8/Pk6/8/8/8/8/8/KR6 b - - 0 1", EvalTerm::PassedPawns,
         White, pack(35, 70)},
        // Covered by the h8 rook as well as by the b7 king: still safe.
        {"passer with a contested path", "7R/Pk6/8/8/8/8/8/K7 w - - 0 1", EvalTerm::PassedPawns,
         White, pack(55, 110)},
        // d5 with a queen against a bare king: free stop (2, 3), no enemy ahead
        // (5, 10), safe path (5, 10), queen ending (10, 10).
        {"passer in a queen ending", "8/8/8/3P4/8/k7/8/1Q5K w - - 0 1", EvalTerm::PassedPawns,
         White, pack(22, 33)},
        {"third-rank passer scores nothing here", "8/8/8/8/8/k2P4/8/1Q5K w - - 0 1",
         EvalTerm::PassedPawns, White, pack(0, 0)},
        // d7 with a queen against a bare king: free stop (5, 10), nothing of
        // either side ahead (5, 10) + (25, 50), safe path (20, 40), queen
        // ending on the seventh (40, 40).
        {"seventh-rank passer in a queen ending", "8/3P4/8/8/8/k7/8/1Q5K w - - 0 1",
         EvalTerm::PassedPawns, White, pack(95, 150)},
        // The queen on d8 in front of it: no free stop and an own man ahead,
        // no enemy ahead (25, 50), safe path (20, 40), the queen in front
        // -(10, 10), queen ending (40, 40).
        {"queen in front of its seventh-rank passer", "3Q4/3P4/8/8/8/k7/8/7K w - - 0 1",
         EvalTerm::PassedPawns, White, pack(75, 120)},
        // The mirror of the rook example for Black: the same value, subtracted.
        {"Black rook on the open king file", "3r3k/8/8/8/8/8/P7/3K4 w - - 0 1", EvalTerm::Rooks,
         Black, pack(69, 59)},
        // Two White pieces attacked by Black pawns: -(15, 25).
        {"two men en prise to pawns", "4k3/8/8/3p4/2N1B3/8/8/4K3 w - - 0 1", EvalTerm::Threats,
         White, pack(-15, -25)},
        // Queen a7: 14 safe squares (2, 2) each (b7 holds its rook), g1 next to
        // its king (5, 2), on the seventh with the b7 rook in its set and the
        // king on the eighth (15, 40) instead of (5, 25).
        {"queen on the seventh with a rook", "4k3/QR6/8/8/8/8/8/7K w - - 0 1", EvalTerm::Queens,
         White, pack(28 + 5 + 15, 28 + 2 + 40)},
        // Queen c7: 22 safe squares, h2 next to its king (5, 2), the a7 rook in
        // its set (15, 40). Rook a7: 9 squares (2, 3) each (its queen counts,
        // only pawns are left out), open file (23, 16), and the queen on the
        // seventh in its set counts like a rook (20, 50).
        {"queen and rook on the seventh: the queen", "6k1/R1Q5/8/8/8/8/8/6K1 w - - 0 1",
         EvalTerm::Queens, White, pack(44 + 5 + 15, 44 + 2 + 40)},
        {"queen and rook on the seventh: the rook", "6k1/R1Q5/8/8/8/8/8/6K1 w - - 0 1",
         EvalTerm::Rooks, White, pack(18 + 23 + 20, 27 + 16 + 50)},
        // Rook d1: 11 squares (d6 is covered by e7), g1 next to its king (3, 1);
        // no pawn on the d-file, the d6 knight defended by e7 is the lowest such
        // man and the c2 pawn stands beside it lower down: (18, 11).
        {"file blocked by a defended knight, with a lever", "4k3/4p3/3n4/8/8/8/2P5/3R3K w - - 0 1",
         EvalTerm::Rooks, White, pack(22 + 3 + 18, 33 + 1 + 11)},
        // The colour flip of the row above, for Black's rook: the same value.
        {"Black: file blocked by a defended knight, with a lever",
         "3r3k/2p5/8/8/8/3N4/4P3/4K3 w - - 0 1", EvalTerm::Rooks, Black,
         pack(22 + 3 + 18, 33 + 1 + 11)},
        // Rook d5 supported by c4: 13 squares, hits the loose d7 bishop (4, 5),
        // open file (23, 16) (the bishop has no pawn guard); its outpost only
        // looks along rank 5, where there is nothing: (1, 2), not (4, 6).
        {"rook outpost looks along its rank only", "4k3/3b4/8/3R4/2P5/8/8/7K w - - 0 1",
         EvalTerm::Rooks, White, pack(26 + 4 + 23 + 1, 39 + 5 + 16 + 2)},
        // Black knight e5 supported by d6: 4 squares toward rank 1 (6, 8) each;
        // outpost on Black's fourth rank reaching g4 next to the White king
        // (9, 11), e-file (3, 3).
        {"Black knight outpost on its fourth rank", "k7/8/3p4/4n3/8/7K/8/8 w - - 0 1",
         EvalTerm::Knights, Black, pack(24 + 9 + 3, 32 + 11 + 3)},
        // Queen a1: 15 safe squares, g1 next to its king (5, 2), hits the loose
        // c3 rook (4, 4), which stands alone on the diagonal to e5: (2, 5).
        {"queen pins a rook on a diagonal", "8/8/8/4k3/8/2r5/8/Q6K w - - 0 1", EvalTerm::Queens,
         White, pack(30 + 5 + 4 + 2, 30 + 2 + 4 + 5)},
        // Queen e1: the same, but the rook stands alone on the e-file, and a
        // rook on a line of the queen is worth nothing in queenLinePinWhite.
        {"queen pins a rook on a file: no pin value", "8/8/8/4k3/8/4r3/8/4Q2K w - - 0 1",
         EvalTerm::Queens, White, pack(30 + 5 + 4, 30 + 2 + 4)},
    };
    for (const auto& c : cases) {
        setPosition(c.fen);
        auto b = breakdownOfCurrent();
        EXPECT_EQ(packedText(b.of(c.term, c.side)), packedText(c.expected))
            << c.what << ": " << c.fen;
    }
}

// Queen h5, rook f1, knight g5 and bishop c4 all reach the squares next to
// the king g8, and the g6 pawn does too: five attackers, weight 95.
TEST(EvaluationTerms, KingAttackCountsAndArithmetic) {
    setPosition("6k1/5p2/6P1/6NQ/2B5/8/8/5RK1 w - - 0 1");
    eval::EvalContext c;
    eval::startEvaluation(c, *current);
    EXPECT_EQ(c.kingAttackers[White], 1);
    eval::queenTerms<PopCount::Portable, White>(c);
    eval::rookTerms<PopCount::Portable, White>(c);
    eval::knightTerms<PopCount::Portable, White>(c);
    eval::PawnEntry entry{};
    entry.blackShelter = 37;
    entry.whiteShelter = 11;
    c.pawnEntry = &entry;
    eval::bishopTerms<PopCount::Portable, White>(c);
    EXPECT_EQ(c.kingAttackers[White], 5);
    EXPECT_EQ(c.kingAttackWeight[White], 95);
    EXPECT_EQ((eval::kingAttackTerm<PopCount::Portable, White>(c)), (95 * 25) / 8 + 37);
    // Black has nothing near the White king and no queen: its shelter figure
    // is scaled by its count of knights, bishops and rooks, here none.
    EXPECT_EQ((eval::kingAttackTerm<PopCount::Portable, Black>(c)), 0);

    // Four attackers of weight 100 without a queen, with three knights,
    // bishops and rooks: ((100 * 16) / 8 + S) * 3 / 8.
    setPosition("6k1/8/8/8/8/8/8/1NBRK3 w - - 0 1");
    eval::startEvaluation(c, *current);
    c.pawnEntry = &entry;
    c.kingAttackers[White] = 4;
    c.kingAttackWeight[White] = 100;
    EXPECT_EQ((eval::kingAttackTerm<PopCount::Portable, White>(c)), ((200 + 37) * 3) / 8);
    setPosition("6k1/8/8/8/8/8/8/QNBRK3 w - - 0 1");
    eval::startEvaluation(c, *current);
    c.pawnEntry = &entry;
    c.kingAttackers[White] = 4;
    c.kingAttackWeight[White] = 100;
    EXPECT_EQ((eval::kingAttackTerm<PopCount::Portable, White>(c)), 200 + 37);
}

// Whole scores where a rule decides the result on its own.
TEST(EvaluationScore, DecidedByARule) {
    struct Case {
        const char* what;
        const char* fen;
        int evalScore;
    } cases[] = {
        {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"king and knight against king", "8/8/8/4k3/8/8/8/3NK3 w - - 0 1", 0},
        {"king and knight against king, Black to move", "8/8/8/4k3/8/8/8/3NK3 b - - 0 1", 0},
        {"king and pawn, defender holds the opposition", "8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", 0},
        {"rook pawn, White to move", "k7/8/1K6/P7/8/8/8/8 w - - 0 1", 0},
        {"rook pawn, Black to move", "k7/8/1K6/P7/8/8/8/8 b - - 0 1", 0},
        {"bishop of the wrong colour", "7k/8/5K2/7P/8/8/8/5B2 w - - 0 1", 0},
        {"stalemated bare king", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0},
        {"stalemated bare king, Black the better side", "7k/8/8/8/8/1q6/8/K7 w - - 0 1", 0},
    };
    for (const auto& c : cases) {
        setPosition(c.fen);
        EXPECT_EQ(freshEvalScore(), c.evalScore) << c.what << ": " << c.fen;
    }
    setPosition("k7/8/1Q6/8/8/8/8/7K w - - 0 1");
    EXPECT_GT(freshEvalScore(), 500) << "the same queen with White to move is no stalemate";
}

// King and pawn against king, won in the bitbase: the final score, worked
// out by hand from the rules, term by term (White's view, then negated when
// Black is to move). The material entry of a lone pawn is 125 for the pawn
// plus 125 more for a pawn up against no piece: 250, phase 0, so only the
// endgame half of T counts; White's scale is 13 (one pawn), and the pawn
// entry's White draw factor is 5 * 5 = 25, which damps 100 * 25 >> 6 = 39.
TEST(EvaluationScore, KingAndPawnWinAddsTheBonus) {
    struct Case {
        const char* what;
        const char* fen;
        int evalScore;
    } cases[] = {
        // pst: pawn e4 (4, -12), king e5 (-15, 27), king e7 -(-4, 3): (-7, 12).
        // The king blocks its pawn -(3, 10). Pawn entry: island -(0, 3),
        // isolated -(15, 20), passed on the fourth rank (10, 10), stop e5:
        // own king 0, enemy 6 -> (0, 6 * 2), kings 9 - 3 -> (0, 6): (-5, 5).
        // No passer terms: both kings stand on the file ahead, and e8 is
        // attacked by Black alone.
        // T = (-15, 7): s = 7 + 250 = 257, damped to 218, + 300 for the win:
        // 13 * 518 / 15 = 448.
        {"the defender to move loses the opposition", "8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", -448},
        // pst: pawn e5 (6, -11), king e6 (-20, 18), king e8 -(-1, -28):
        // (-13, 35). Blocked -(3, 10). Pawn entry: island -(0, 3), isolated
        // -(15, 20), passed on the fifth rank (20, 25), outside (2, 5), stop
        // e6: own 0, enemy 6 -> (0, 6 * 4), kings 9 - 3 -> (0, 6): (7, 37).
        // Passer: safe path (5, 10) (e7, the only square of the file that
        // Black attacks, is covered by the White king). T = (-4, 72):
        // s = 72 + 250 = 322, damped to 283, + 300: 13 * 583 / 15 = 505.
        {"king on the sixth, White to move", "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 505},
        {"king on the sixth, Black to move", "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -505},
    };
    for (const auto& c : cases) {
        setPosition(c.fen);
        EXPECT_EQ(breakdownOfCurrent().steps.correctedScale, 13) << c.what << ": one pawn";
        int score = freshEvalScore();
        EXPECT_EQ(score, c.evalScore) << c.what << ": " << c.fen;
        // Whatever the other terms, the win carries at least the scaled bonus.
        int white = current->turn == White ? score : -score;
        EXPECT_GT(white, 13 * 300 / 15) << c.what;
    }
    // The same men with White to move hold for Black: no bonus, score 0.
    setPosition("8/4k3/8/4K3/4P3/8/8/8 w - - 0 1");
    EXPECT_EQ(freshEvalScore(), 0);
}

TEST(EvaluationScore, ScaleFactorsOfTheBetterSide) {
    struct Case {
        const char* what;
        const char* fen;
        int scale;           // before the endgame corrections
        int correctedScale;  // after them
        int evalScore;       // worked out by hand from the rules
    } cases[] = {
        // pst: a2 and b2 (-34, -16), the rest mirrors. Bishop c4: pins f7
        // (2, 5), 4 safe forward squares (20, 20) (e6 is covered by f7),
        // reaches f1 by its king (2, 1), hits f7 (3, 4), colour complex
        // n = 3 / 2 + 2 -> -(3, 3) and f7, h7 ahead (0, 4): (24, 31). Bishop
        // c5, the mirror with f2 pinned and 3 squares: -(19, 28). Pawn entry:
        // two White islands, one Black: (0, -3). T = (-29, -16), phase 2:
        // (-29 * 2 - 16 * 30) / 32 = -16. Material: a bishop each and two
        // pawns up, (220 * 2 + 250 * 6) / 8 = 242. s = 226, damped by
        // 100 * 4 >> 6 = 6 to 220: 7 * 220 / 15 = 102.
        {"opposite bishops", "6k1/5ppp/8/2b5/2B5/8/PP3PPP/6K1 w - - 0 1", 7, 7, 102},
        // The colour flip of the row above (no bonus for the side to move).
        {"opposite bishops, Black better", "6k1/pp3ppp/8/2b5/2B5/8/5PPP/6K1 w - - 0 1", 7, 7, -102},
        // The corner is held, but the g6 pawn can still be won or forced.
        // pst (-85, 81); h4 blocked -(3, 10); the f6 king next to the loose
        // g6 pawn (0, 5). Bishop f1: 7 safe forward squares (35, 35), colour
        // complex n = 2 / 2 + 1 -> -(2, 2) and g6 ahead (0, 2): (33, 35).
        // King attack: Black shelter 30 + 15 + 30 + 15 (h5 storms) + 10 + 10
        // + 10 = 120, times one piece / 8 = 15. Pawn entry: h4 doubled and
        // isolated on a closed file -(9, 16), h5 doubled and isolated
        // -(25, 38) and a candidate (10, 12), g6 isolated (15, 20), its
        // island (0, 3), kings 9 - 6 (0, 3), the king by a loose pawn (0, 5):
        // (-9, -11). T = (-49, 100), phase 1: (-49 + 100 * 31) / 32 = 95.
        // Material (435 + 485 * 7) / 8 = 478, + 125 for a pawn up against no
        // piece: 603. s = 698, damped by 2500 >> 6 = 39 to 659: 659 / 15 = 43.
        {"wrong bishop with a lever", "7k/8/5Kp1/7P/7P/8/8/5B2 w - - 0 1", 15, 1, 43},
        // Right bishop, but the a6 pawn is blocked with the king in reach.
        // pst (-11, -22); a6 and a7 block each other (they cancel). Bishop
        // f1: 6 safe forward squares (30, 30) (a6 holds its pawn), colour
        // complex -(1, 1). King attack: a6 covers b7 (count 1, weight 0),
        // Black shelter 0 + 55 + 30 + 35 (a6 storms) + 10 + 10 + 8 = 148,
        // times one piece / 8 = 18. Pawn entry: isolated pawns on closed
        // files and an island each (they cancel), kings 6 - 18: (0, -12).
        // T = (36, -5), phase 1: (36 - 5 * 31) / 32 = -3. Material
        // (325 + 360 * 7) / 8 = 355. s = 352, damped by 3000 >> 6 = 46 to
        // 306: 306 / 15 = 20.
        {"blocked rook pawn on the sixth", "1k6/p7/P7/8/8/8/8/K4B2 w - - 0 1", 13, 1, 20},
    };
    for (const auto& c : cases) {
        setPosition(c.fen);
        auto b = breakdownOfCurrent();
        EXPECT_EQ(b.steps.scale, c.scale) << c.what;
        EXPECT_EQ(b.steps.correctedScale, c.correctedScale) << c.what;
        EXPECT_EQ(freshEvalScore(), c.evalScore) << c.what << ": " << c.fen;
    }
}

// Beyond the material index: plain material values blended over 24 phase
// steps, no table entry, no damping, no scale.
TEST(EvaluationScore, MaterialOverflowFallback) {
    struct Case {
        const char* what;
        const char* fen;
        int phase;
        int evalScore;
    } cases[] = {
        // Kings and queens a colour mirror of each other, so their terms
        // cancel and T is the h4 knight's alone: pst (-26 + 15, -2 - 1 + 1 -
        // 4) = (-11, -6), f5 and g6 forward (12, 16): T = (1, 10). Phase
        // 1 + 4 * 6 = 25, capped at 24: only the middlegame counts,
        // 1 + 265 = 266.
        {"six queens and a knight", "qq6/qk6/8/8/7N/8/QK6/QQ6 w - - 0 1", 24, 266},
        {"six queens and a knight, Black to move", "qq6/qk6/8/8/7N/8/QK6/QQ6 b - - 0 1", 24, -266},
        // A third knight against nothing. pst: knights a1 b1 c1 (-58, -22)
        // (-42, -17) (-31, -12), rooks (8, 0) each, king f1 (19, -34), king
        // e8 (1, 28): (-95, -57). Rook d1: 9 squares (18, 27), by its king
        // (3, 1), open file (23, 16); rook e1: the same and the enemy king on
        // its file (15, 0): (103, 88). Knights: 2, 3 and 4 forward squares
        // (6, 8) each, c1 by its king (4, 2): (58, 74). King attack: two
        // rooks, weight 50: 50 * 4 / 8 + shelter 144 = 169, times five
        // pieces / 8 = 105. Rook on the king's file (5, 20). T = (176, 125).
        // Material 3 * (265, 355) + 2 * (405, 610) = (1605, 2285); phase
        // 3 + 2 * 2 = 7: (1781 * 7 + 2410 * 17) / 24 = 2226.
        {"three knights and two rooks", "4k3/8/8/8/8/8/8/NNNRRK2 b - - 0 1", 7, -2226},
    };
    for (const auto& c : cases) {
        setPosition(c.fen);
        auto b = breakdownOfCurrent();
        ASSERT_TRUE(b.steps.overflow) << c.what;
        EXPECT_EQ(b.steps.phase, c.phase) << c.what;
        EXPECT_EQ(freshEvalScore(), c.evalScore) << c.what << ": " << c.fen;
    }

    // Three White queens against two of each other Black piece: Black is
    // ahead by plain material, so the score is negative for White.
    setPosition("rnbqkbnr/3q4/8/8/8/8/8/QQQ1K3 w - - 0 1");
    auto b = breakdownOfCurrent();
    ASSERT_TRUE(b.steps.overflow);
    EXPECT_EQ(b.steps.phase, 24);  // 4 + 4 + 20, capped
    EXPECT_LT(freshEvalScore(), 0);
}

TEST(EvalCommand, LastLineIsTheEvaluation) {
    const char* fen = "3k4/p3p3/3p4/8/8/8/8/3R3K w - - 0 1";
    auto run = testing_support::runEngine(std::string("position fen ") + fen + "\neval\nquit\n");
    ASSERT_FALSE(run.lines.empty());
    setPosition(fen);
    EXPECT_EQ(run.lines.back(), "eval " + std::to_string(freshEvalScore()));
    bool sawTerms = false;
    for (const auto& line : run.lines) sawTerms |= line.rfind("Rooks", 0) == 0;
    EXPECT_TRUE(sawTerms);
}
