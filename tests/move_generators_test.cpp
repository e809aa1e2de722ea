// The generators: the cases of their rules that are easy to get wrong,
// with exact lists and scores, and their move sets against the rules at
// every node of small trees.
#include "board/move_generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/capture_scores.h"
#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "eval/evaluate.h"
#include "tests/move_reference.h"
#include "tests/test_support.h"

using namespace board;
using namespace testing_support;

namespace {

// Runs the four generators on set positions and compares their lists with exact text or, at the
// nodes of small trees, with reference move sets. The position is global state: a test sets it,
// then aims current->captureTargets, then calls generate, which picks the instance for the side to
// move. The raw entries become text through listText or plain moves through movesOf before the
// comparison.
enum class Generator { Captures, Evasions, QuietChecks, Quiets };

std::vector<std::uint32_t> generate(Generator g) {
    std::uint32_t list[MaxMoves];
    std::uint32_t* end = list;
    const bool white = current->turn == White;
    switch (g) {
        case Generator::Captures:
            end = white ? genCaptures<White>(list) : genCaptures<Black>(list);
            break;
        case Generator::Evasions:
            end = white ? genEvasions<White>(list) : genEvasions<Black>(list);
            break;
        case Generator::QuietChecks:
            end = white ? genQuietChecks<White>(list) : genQuietChecks<Black>(list);
            break;
        case Generator::Quiets:
            end = white ? genQuiets<White>(list, nullptr) : genQuiets<Black>(list, nullptr);
            break;
    }
    // The returned end points at a closing zero word, not past it, so a reader can stop at either;
    // the zero stays out of the vector.
    EXPECT_EQ(*end, 0u);
    return std::vector<std::uint32_t>(list, end);
}

// The conversion to Move keeps the low half of an entry, the move code, and drops the score in the
// high half.
std::vector<Move> movesOf(const std::vector<std::uint32_t>& entries) {
    std::vector<Move> moves;
    for (std::uint32_t e : entries) moves.push_back(Move(e));
    return moves;
}

// "e7e8q:2100" per entry: the move and its score in hex.
std::string listText(const std::vector<std::uint32_t>& entries) {
    std::string text;
    char score[16];
    for (std::uint32_t e : entries) {
        std::snprintf(score, sizeof score, ":%X", e >> 16);
        if (!text.empty()) text.append(" ");
        text.append(moveName(Move(e))).append(score);
    }
    return text;
}

std::vector<std::string> sortedWords(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        // After the last word find gives npos, which min brings down to the text's size; at then
        // passes the end and the loop stops. An empty text gives no words.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::sort(words.begin(), words.end());
    return words;
}

std::string mirroredList(const std::string& text) {
    std::string out;
    for (const std::string& word : sortedWords(text)) {
        if (!out.empty()) out.append(" ");
        out.append(mirroredMoveText(word));
    }
    return out;
}

// Set up, evaluate, and aim the generators at targets: "all", "men" (the
// enemy men), or "none".
void prepare(const std::string& fen, const std::string& targets) {
    setPosition(fen);
    eval::evaluate();
    const Bitboard them = placement.pieceBB[current->turn ^ 1];
    // With every square a target, quiet evasions are listed too; with none, only the moves a
    // generator gives whatever the targets are.
    current->captureTargets = targets == "all" ? ~Bitboard(0) : targets == "men" ? them : 0;
}

// Plays the move, looks at the mover's own king and takes the move back, so the position is
// unchanged on return. The colour is read first because making the move passes the turn.
bool isLegalHere(Move m) {
    const Color us = Color(current->turn);
    makeMoveForTurn(m);
    const bool safe = !isAttackedBy(kingSquare(us), ~us);
    unmakeMoveForTurn(m);
    return safe;
}

// Looks at the enemy king after the move is played, so discovered checks count as well as direct
// ones; whether the own king is left attacked is not asked.
bool checksAfter(Move m) {
    const Color us = Color(current->turn);
    makeMoveForTurn(m);
    const bool check = isAttackedBy(kingSquare(~us), us);
    unmakeMoveForTurn(m);
    return check;
}

}  // namespace

// The score is a victim step times 2048 plus an attacker step times 256. Victims count pawn 1,
// knight and bishop 2, rook 3, queen 4; attackers queen 2, rook 3, bishop 4, knight 5, pawn 6,
// king 7. A pawn taking a queen gives 4 * 2048 + 6 * 256 = 9728. The largest attacker part, 1792,
// is below one victim step, so the victim decides first.
TEST(Generators, CaptureScoresOrderVictimThenAttacker) {
    initEngineTables();
    struct Case {
        int attacker, victim, highHalf;
    } cases[] = {
        {WhitePawn, BlackQueen, 9728},  {WhiteQueen, BlackPawn, 2560},
        {WhiteKing, BlackRook, 7936},   {BlackKnight, Empty, 1280},
        {Empty, WhiteRook, 6144},       {BlackDarkBishop, WhiteLightBishop, 5120},
        {WhiteRook, BlackKnight, 4864}, {BlackPawn, WhiteKnight, 5632},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(captureScore[c.attacker][c.victim] >> 16, c.highHalf)
            << c.attacker << " takes " << c.victim;
        // The low half has to stay zero, since that is where an entry carries its move code.
        EXPECT_EQ(captureScore[c.attacker][c.victim] & 0xFFFF, 0);
    }
}

// White's list must match in order as well as content. Scores add up from parts: b7a8q:3900 is
// 2100 for the queen promotion plus 1800 for the rook. In the double check the rook on a1 and the
// knight on f3 both attack e1, so taking the knight does not help; the knight also covers d2,
// which leaves e2 and f2.
TEST(Generators, ExactListsOfTheRareRules) {
    struct Case {
        const char* why;
        Generator generator;
        const char* fen;
        const char* targets;
        const char* expected;  // white's list; the mirrored position gives the mirrored list
    };
    // clang-format off
    const Case cases[] = {
        {"no target attacked: only en passant and promotions", Generator::Captures,
         "r3k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1", "none", "e5d6(ep):E00 b7b8q:2100"},
        {"a capture promotion needs its victim among the targets", Generator::Captures,
         "r3k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1", "men", "e5d6(ep):E00 b7b8q:2100 b7a8q:3900"},
        {"the knight promotion comes when it checks", Generator::Captures,
         "8/4P3/5k2/8/8/8/8/4K3 w - - 0 1", "men", "e7e8q:2100 e7e8n:0"},
        {"... from either side", Generator::Captures, "8/4P3/3k4/8/8/8/8/4K3 w - - 0 1", "men", "e7e8q:2100 e7e8n:0"},
        {"... and not otherwise", Generator::Captures, "8/4P3/7k/8/8/8/8/4K3 w - - 0 1", "men", "e7e8q:2100"},
        {"a capturing knight promotion scores as the pawn's capture", Generator::Captures,
         "3r4/4P3/2k5/8/8/8/8/4K3 w - - 0 1", "men", "e7e8q:2100 e7d8q:3900 e7d8n:1E00"},
        {"double check: the king alone moves, never along the rank", Generator::Evasions,
         "4k3/8/8/8/8/5n2/8/r3K2Q w - - 0 1", "all", "e1e2:700 e1f2:700"},
        {"a rook's check along the rank", Generator::Evasions,
         "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "all", "e1d2:700 e1e2:700 e1f2:700"},
        {"every block, capture and step", Generator::Evasions,
         "K6r/2P5/5N2/8/8/8/8/7k w - - 0 1", "all", "a8a7:700 a8b7:700 c7c8q:2100 f6e8:500 f6g8:500"},
        {"only captures of the targets, but promoting blocks stay", Generator::Evasions,
         "K6r/2P5/5N2/8/8/8/8/7k w - - 0 1", "men", "c7c8q:2100"},
        {"a promoting capture of the checker, whatever the targets", Generator::Evasions,
         "1n6/2PK4/8/8/8/8/8/7k w - - 0 1", "none", "c7b8q:3100"},
        {"pawn blocks: single and double pushes", Generator::Evasions,
         "4k3/8/8/b7/8/8/1PP5/4K3 w - - 0 1", "all", "e1d1:700 e1f1:700 e1e2:700 e1f2:700 c2c3:0 b2b4:0"},
        {"a discovered check by a pawn on the seventh is left out", Generator::QuietChecks,
         "4n3/R2P3k/8/8/8/8/8/4K3 w - - 0 1", "men", ""},
        {"a discovered check by a pawn push", Generator::QuietChecks,
         "8/8/8/8/8/8/R2P3k/4K3 w - - 0 1", "men", "d2d3:4000"},
        {"castling first, then each pawn's double push before its single push", Generator::Quiets,
         "4k3/8/8/8/8/8/P6P/R3K2R w KQ - 0 1", "men",
         "e1g1(castle):0 e1c1(castle):0 a2a4:0 a2a3:0 h2h4:0 h2h3:0 a1b1:0 a1c1:0 a1d1:0 h1f1:0 h1g1:0 "
         "e1d1:0 e1f1:0 e1d2:0 e1e2:0 e1f2:0"},
    };
    // clang-format on
    for (const Case& c : cases) {
        prepare(c.fen, c.targets);
        EXPECT_EQ(listText(generate(c.generator)), c.expected) << c.why << ": " << c.fen;
        // Black's form lists the mirrored moves, in its own square order.
        prepare(mirroredFen(c.fen), c.targets);
        EXPECT_EQ(sortedWords(listText(generate(c.generator))),
                  sortedWords(mirroredList(c.expected)))
            << c.why << " (mirrored)";
    }
}

namespace {

// Roots rich in castling, promotions and pins, with either side to move. From the fifth, c7c5 can
// allow b5c6 en passant, which takes two pawns off the fifth rank at once and opens it from the
// rook on h5 to the king on a5.
const char* const invariantFens[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
};

// A knight's attack runs both ways, so the squares from which it checks are those it would reach
// from the king's square. Only the new knight's own check counts, not one discovered by the pawn
// leaving.
bool isKnightPromotionThatChecks(Move m) {
    const Square enemyKing = kingSquare(Color(current->turn ^ 1));
    return moveKind(m) == moveKind(PromotionKnight) && (knightAttacks[enemyKing] & bit(moveTo(m)));
}

}  // namespace

TEST(Generators, CapturesAreThePseudoLegalCapturesAndPromotions) {
    for (const char* fen : invariantFens) {
        setPosition(fen);
        walkTree(2, [&](int) {
            if (sideToMoveInCheck()) return;
            current->captureTargets = placement.pieceBB[current->turn ^ 1];
            std::vector<Move> expected;
            for (Move m : referencePseudoLegalMoves()) {
                // En passant lands on an empty square, so looking at the destination alone would
                // miss it.
                const bool capture = placement.squares[moveTo(m)] || isEnPassant(m);
                const int kind = moveKind(m);
                if (isPromotion(m) && kind != moveKind(PromotionQueen) &&
                    !isKnightPromotionThatChecks(m))
                    continue;
                if (capture || isPromotion(m)) expected.push_back(m);
            }
            ASSERT_EQ(differenceOf(expected, movesOf(generate(Generator::Captures))), "");
        });
    }
}

TEST(Generators, EvasionsMeetEveryCheck) {
    for (const char* fen : invariantFens) {
        setPosition(fen);
        walkTree(3, [&](int) {
            if (!sideToMoveInCheck()) return;
            // Every square is a target, so king steps and blocks are listed beside the captures.
            current->captureTargets = ~Bitboard(0);
            const std::vector<Move> evasions = movesOf(generate(Generator::Evasions));
            std::vector<Move> pseudo = sorted(referencePseudoLegalMoves()), legalEvasions, expected;
            for (Move m : evasions) {
                // The search needs the sorted list above. This check comes first, so that
                // isLegalPseudo is asked only about moves the piece rules allow.
                ASSERT_TRUE(std::binary_search(pseudo.begin(), pseudo.end(), m))
                    << exportFen() << " " << moveName(m);
                const bool legal =
                    current->turn == White ? isLegalPseudo<White>(m) : isLegalPseudo<Black>(m);
                // An illegal evasion is dropped and does not fail the test; only a missing or
                // surplus legal one does.
                if (legal) legalEvasions.push_back(m);
            }
            // Only queens are promoted to.
            for (Move m : referenceLegalMoves())
                if (!isPromotion(m) || moveKind(m) == moveKind(PromotionQueen))
                    expected.push_back(m);
            ASSERT_EQ(differenceOf(expected, legalEvasions), "");
        });
    }
}

TEST(Generators, QuietChecksAreTheCheckingMovesOffTheTargets) {
    for (const char* fen : invariantFens) {
        // Each tree is walked twice. With the enemy pawns taken out of the targets, a checking
        // capture of a pawn must come from this generator; otherwise it is left to the captures.
        for (bool pawnsAllowed : {false, true}) {
            setPosition(fen);
            walkTree(2, [&](int) {
                if (sideToMoveInCheck()) return;
                const int them = current->turn ^ 1;
                current->captureTargets = placement.pieceBB[them];
                if (pawnsAllowed) current->captureTargets &= ~placement.pieceBB[WhitePawn + them];
                std::vector<Move> listed, expected;
                for (Move m : movesOf(generate(Generator::QuietChecks))) {
                    ASSERT_TRUE(checksAfter(m)) << exportFen() << " " << moveName(m);
                    // Even an illegal entry must give check, but only legal ones are compared with
                    // the reference.
                    if (isLegalHere(m)) listed.push_back(m);
                }
                // Left to other stages or never offered: promotions, castling,
                // en passant and double pushes.
                for (Move m : referenceLegalMoves()) {
                    const Square from = moveFrom(m), to = moveTo(m);
                    if (isPromotion(m) || isCastling(m) || isEnPassant(m)) continue;
                    // A double push changes just one bit of the square: e2 is 12, e4 is 28, and 12
                    // ^ 28 = 16, while e2e3 gives 12 ^ 20 = 24.
                    if (isPawn(placement.squares[from]) && (from ^ to) == 16) continue;
                    if (current->captureTargets & bit(to)) continue;
                    if (checksAfter(m)) expected.push_back(m);
                }
                ASSERT_EQ(differenceOf(expected, listed), "");
            });
        }
    }
}
