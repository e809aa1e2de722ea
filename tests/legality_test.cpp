// Pseudo-legality, the two legality tests, check detection and threat
// answers: tables of the cases that matter, and the invariants at every
// node of small trees.
#include "board/castling.h"
#include "board/legality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "eval/evaluate.h"
#include "tests/move_reference.h"
#include "tests/test_support.h"

using namespace board;
using namespace testing_support;

namespace {

// Square index from a name: file letter plus eight times the rank digit less one, so a1 is 0, e4
// is 4 + 8 * 3 = 28 and h8 is 63. The name is not checked.
constexpr Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// The position set up and evaluated, in the given colours.
Move prepare(const std::string& fen, const std::string& move, bool mirrored) {
    setPosition(mirrored ? mirroredFen(fen) : fen);
    eval::evaluate();
    // The FEN and the move are mirrored together, or the move would name squares of the unmirrored
    // board. textToMove gets the text alone, so whatever it needs from the board must already be
    // set up above.
    const std::string text = mirrored ? mirroredMoveText(move) : move;
    return textToMove(text.c_str());
}

// The functions under test take the colour as a template parameter, while the turn is known only
// at run time. This picks the instantiation, so the argument must be a lambda with a template call
// operator that compiles for both colours.
template <typename Test>
bool forTurn(Test test) {
    return current->turn == White ? test.template operator()<White>()
                                  : test.template operator()<Black>();
}

// This wrapper and the four below read the turn when they are called, so they judge a move that
// has not been made yet; after makeMoveForTurn they would run for the wrong side.
bool pseudoLegal(Move m) {
    return forTurn([m]<Color Us>() { return isPseudoLegal<Us>(m); });
}
// True is the bad answer here, the reverse of pseudoLegal: the man is pinned and the move takes it
// off the line.
bool pinLeft(Move m) {
    return forTurn([m]<Color Us>() { return leavesPinLine<Us>(m); });
}
// True means the capture bares the mover's own king. Despite the rank in the name, the cases below
// also expect true when the taken pawn alone shielded a diagonal.
bool epExposes(Move m) {
    return forTurn([m]<Color Us>() { return epUncoversRank<Us>(m); });
}
bool checks(Move m) {
    return forTurn([m]<Color Us>() { return givesCheck<Us>(m); });
}
// threatened is a set of squares, and helping one of them is enough: with e4 and b3 threatened,
// the rook move a1a4 counts though it guards only e4.
bool answers(Move m, Bitboard threatened) {
    return forTurn([m, threatened]<Color Us>() { return answersThreat<Us>(m, threatened); });
}

// expected is the plain return value of the predicate under test, so whether true speaks for or
// against the move depends on the table.
struct MoveCase {
    const char* why;
    const char* fen;
    const char* move;
    bool expected;
};

}  // namespace

// Pseudo-legal is stricter here than the word suggests: a king step onto an attacked square and
// castling out of or across attack are refused already. It is looser in one place: a pawn move
// short of the last rank passes with a promotion kind.
TEST(Legality, PseudoLegalityOfMovesFromElsewhere) {
    // clang-format off
    const MoveCase cases[] = {
        {"the origin holds an enemy man", StartFen, "e7e5", false},
        {"the slider's path is blocked", StartFen, "f1c4", false},
        {"the slider's path is open", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", "f1c4", true},
        {"an own man on the destination", StartFen, "d1d2", false},
        {"a knight move", StartFen, "g1f3", true},
        {"not a knight move", StartFen, "g1g3", false},
        {"a pawn takes nothing", StartFen, "e2d3", false},
        {"a double push over a man", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2e4", false},
        {"a double push onto a man", "4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2e4", false},
        {"a single push below it", "4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2e3", true},
        {"a push to the last rank must promote", "7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", false},
        {"... to a queen", "7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", true},
        {"... or a knight", "7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", true},
        {"a promotion kind short of the last rank passes", StartFen, "e2e3q", true},
        {"en passant onto the en-passant square", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
        {"the same capture once the square is gone", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", false},
        {"the king onto an attacked square", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d1", false},
        {"the king takes the undefended attacker", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", true},
        {"castling with the path free", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", true},
        {"castling over an attacked square", "4k3/8/8/8/8/5r2/8/R3K2R w KQ - 0 1", "e1g1", false},
        {"castling out of check", "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", "e1c1", false},
        {"long castling with only b1 attacked", "4k3/8/8/8/8/1r6/8/R3K2R w KQ - 0 1", "e1c1", true},
        {"long castling with b1 occupied", "4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", "e1c1", false},
        {"castling without the right", "4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", "e1g1", false},
    };
    // clang-format on
    for (const MoveCase& c : cases)
        for (bool mirrored : {false, true}) {
            const Move move = prepare(c.fen, c.move, mirrored);
            EXPECT_EQ(pseudoLegal(move), c.expected) << c.why << (mirrored ? " (mirrored)" : "");
        }

    setPosition(StartFen);
    eval::evaluate();
    EXPECT_FALSE(pseudoLegal(encodeMove(sq("h1"), sq("f1"), CastleFlag)))
        << "castling kind on a rook";
    // b1c3 and e2e3 are good moves with the ordinary kind, so in these two checks only the kind
    // can be the reason for the refusal.
    EXPECT_FALSE(pseudoLegal(encodeMove(sq("b1"), sq("c3"), PromotionQueen)))
        << "promotion kind on a knight";
    EXPECT_FALSE(pseudoLegal(encodeMove(sq("e2"), sq("e3"), EnPassantKind)))
        << "en passant kind without a square";
}

// The pin test asks about the moving man's own line to its king. The en-passant test is separate
// because that capture takes two men off their squares at once, which a pin on either pawn alone
// does not show.
TEST(Legality, PinsAndEnPassant) {
    // clang-format off
    const MoveCase pinCases[] = {
        {"a pinned knight leaves the line", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", true},
        {"a pinned rook along the line", "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", false},
        {"a pinned rook takes the pinner", "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e7", false},
        {"a pinned rook leaves the line", "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", true},
        {"a pinned bishop along the diagonal", "4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2c3", false},
        {"a pinned bishop leaves the diagonal", "4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2e3", true},
        {"a man in front of its own rook is not pinned", "4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", false},
        {"a pinned pawn takes en passant along the pin", "8/8/1k6/8/3pP3/8/8/6BK b - e3 0 1", "d4e3", false},
        {"... but may not push off it", "8/8/1k6/8/3pP3/8/8/6BK b - e3 0 1", "d4d3", true},
    };
    // In the first case the king on a5 and the rook on h5 have only the pawns d5 and e5 between
    // them. Each pawn shields while the other is gone, so neither is pinned, yet e5d6 removes both
    // and opens the rank. A pawn on b5 turns the answer to false.
    const MoveCase epCases[] = {
        {"both pawns leave the king's rank", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", "e5d6", true},
        {"another man still shields the rank", "8/8/8/KP1pP2r/8/8/8/7k w - d6 0 1", "e5d6", false},
        {"the taken pawn alone shielded a diagonal", "8/k7/8/8/3Pp3/8/8/4K1B1 b - d3 0 1", "e4d3", true},
        {"another man still shields the diagonal", "8/k7/1n6/8/3Pp3/8/8/4K1B1 b - d3 0 1", "e4d3", false},
        {"a queen on the diagonal", "8/k7/8/8/3Pp3/8/5Q2/4K3 b - d3 0 1", "e4d3", true},
        {"taking the checking pawn", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", false},
        {"not an en-passant capture", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", "e5e6", false},
    };
    // clang-format on
    for (bool mirrored : {false, true}) {
        // prepare runs as the argument, so the position is in place before the wrapper reads the
        // turn, and no case depends on the one before it.
        for (const MoveCase& c : pinCases)
            EXPECT_EQ(pinLeft(prepare(c.fen, c.move, mirrored)), c.expected)
                << c.why << (mirrored ? " (mirrored)" : "");
        for (const MoveCase& c : epCases)
            EXPECT_EQ(epExposes(prepare(c.fen, c.move, mirrored)), c.expected)
                << c.why << (mirrored ? " (mirrored)" : "");
    }
}

// The answer is exact for ordinary moves but not for all kinds. With the king on a8 and b8 to d8
// empty, e7e8 counts as check even for a knight, which would not attack a8. Castling gives false
// even when the rook lands on the king's open file.
TEST(Legality, ChecksAndThreatAnswers) {
    // clang-format off
    const MoveCase checkCases[] = {
        {"a knight leaves its bishop's line", "4k3/8/2N5/8/B7/8/8/4K3 w - - 0 1", "c6a5", true},
        {"a knight lands on a checking square", "4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4f6", true},
        {"a knight lands elsewhere", "4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4c5", false},
        {"a pawn push checks", "4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", "d6d7", true},
        {"en passant checks", "8/4k3/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
        {"a promotion along the open last rank", "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", true},
        {"... counts whatever the new man", "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", true},
        {"... but not when the rank is blocked", "kn6/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", false},
        {"a rook onto the king's rank", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", true},
        {"a rook elsewhere", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", false},
        {"a bishop onto the king's diagonal", "4k3/8/8/8/8/8/8/3BK3 w - - 0 1", "d1a4", true},
        {"... blocked by a pawn", "4k3/3p4/8/8/8/8/8/3BK3 w - - 0 1", "d1a4", false},
        {"castling checks are not seen", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},
    };
    // clang-format on
    for (bool mirrored : {false, true})
        for (const MoveCase& c : checkCases)
            EXPECT_EQ(checks(prepare(c.fen, c.move, mirrored)), c.expected)
                << c.why << (mirrored ? " (mirrored)" : "");

    // These cases share one position and name one or two threatened squares; an unused second slot
    // is nullptr.
    struct ThreatCase {
        const char* why;
        const char* move;
        const char* threatened[2];
        bool expected;
    };
    // clang-format off
    const ThreatCase threatCases[] = {
        {"the threatened man moves away", "e4e5", {"e4", nullptr}, true},
        {"the king never answers", "e1f2", {"e4", nullptr}, false},
        {"a pawn comes to defend", "d2d3", {"e4", nullptr}, true},
        {"a pawn passes by", "d2d4", {"e4", nullptr}, false},
        {"a knight comes to defend", "g1f2", {"e4", nullptr}, true},
        {"a rook defends from afar", "a1a4", {"e4", nullptr}, true},
        {"a rook lands right beside it", "a1a3", {"b3", nullptr}, false},
        {"a rook behind a man", "h1h4", {"e4", nullptr}, false},
        {"a rook of several threatened men", "a1a4", {"e4", "b3"}, true},
    };
    // clang-format on
    // Own men on e4, b3 and f4 (the last one blocking h4-e4).
    const char* fen = "4k3/8/8/8/4NB2/1N6/3P4/R3K1NR w - - 0 1";
    for (const ThreatCase& c : threatCases) {
        // The same steps as in prepare, but in one colour only, since the threatened squares are
        // not mirrored.
        setPosition(fen);
        eval::evaluate();
        // Turns the names into a set: e4 and b3 give bits 28 and 17, and a nullptr slot adds
        // nothing.
        Bitboard threatened = 0;
        for (const char* s : c.threatened)
            if (s) threatened |= bit(sq(s));
        EXPECT_EQ(answers(textToMove(c.move), threatened), c.expected) << c.why;
    }
}

namespace {

// Chosen for the rare moves near the root: castling on both wings, pawns one step from promotion
// for both sides, and in the last one the en-passant trap. There e2e4 allows f4e3, which clears
// both pawns from the fourth rank between the rook on b4 and the king on h4.
const char* const invariantFens[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// The castling field names the rooks' files, since king and rooks may start elsewhere than usual.
// In the first position the king on c1 castles long without moving, but its rook leaves b1 for d1
// and no longer shields it from the enemy rook on a1.
const char* const invariant960Fens[] = {
    "4k3/8/8/8/8/8/8/rRK4R w HB - 0 1",
    "1r4kr/8/8/8/8/8/8/1R4KR b HBhb - 0 1",
    "2rkr3/8/8/8/8/8/8/2RKR3 w ECec - 0 1",
    "2r1kr2/8/8/8/8/5b2/8/2R1KR1q w FCfc - 0 1",
    "4k3/8/8/8/8/8/8/RRK5 w B - 0 1",
};

template <typename Body>
void forEachInvariantPosition(Body body) {
    // The body takes no argument because it works on the global position; the text handed over
    // with each position is dropped.
    forEachPosition(invariantFens, invariant960Fens, [&](const char*) { body(); });
}

// Every move that is not absurd in shape: own man, each destination,
// promotion kinds only onto the last rank, castling and en-passant kinds
// only where they could apply.
std::vector<Move> candidateMoves() {
    std::vector<Move> out;
    const int us = current->turn;
    const int lastRank = us == White ? 7 : 0;
    for (Square from = 0; from < 64; from++) {
        const int piece = placement.squares[from];
        // Empty and enemy origins are not offered here; the table test above covers an enemy man
        // on the origin.
        if (!piece || colorOf(piece) != us) continue;
        for (Square to = 0; to < 64; to++) {
            if (to == from) continue;
            // The ordinary kind is offered even to a pawn reaching the last rank, so the predicate
            // has to turn it down there.
            out.push_back(encodeMove(from, to));
            // A bishop has one kind per square colour, and only the one that fits the destination
            // is offered, which makes four promotions per square. Short of the last rank these
            // kinds must stay out: the predicate accepts them, as e2e3q shows above, and they
            // would appear as extra moves.
            if (isPawn(piece) && rankOf(to) == lastRank)
                for (int kind : {PromotionKnight, PromotionRook, PromotionQueen,
                                 isLightSquare(to) ? PromotionLightBishop : PromotionDarkBishop})
                    out.push_back(encodeMove(from, to, kind));
            // Zero stands for no en-passant square, which is free for that use because a1 can
            // never be one. Pawns anywhere on the board get this candidate, so the predicate must
            // itself check that the pawn attacks the square.
            if (isPawn(piece) && current->epSquare && to == current->epSquare)
                out.push_back(encodeMove(from, to, EnPassantKind));
        }
        // Castling onto the g- and c-files from wherever the king stands,
        // its own square included.
        if (isKing(piece))
            for (int file : {6, 2})
                out.push_back(encodeMove(from, makeSquare(file, us == White ? 0 : 7), CastleFlag));
    }
    return out;
}

}  // namespace

TEST(Legality, PseudoLegalityAgreesWithTheRulesAtEveryNode) {
    forEachInvariantPosition([&] {
        walkTree(2, [&](int) {
            std::vector<Move> accepted;
            for (Move m : candidateMoves())
                if (pseudoLegal(m)) accepted.push_back(m);
            // An empty text means that the two lists agree. The comparison works both ways: a
            // wrongly accepted candidate and a wrongly refused one both count as differences.
            ASSERT_EQ(differenceOf(referencePseudoLegalMoves(), accepted), "");
        });
    });
}

TEST(Legality, LegalityTestsAndCheckDetectionAgreeWithMakingTheMove) {
    forEachInvariantPosition([&] {
        walkTree(2, [&](int) {
            // The side and its check state are taken before the move is made, because afterwards
            // the turn belongs to the opponent.
            const Color us = Color(current->turn);
            const bool inCheck = sideToMoveInCheck();
            for (Move m : referencePseudoLegalMoves()) {
                const bool legalByTests = forTurn([m]<Color Us>() { return isLegalPseudo<Us>(m); });
                // Making the move gives the true answer to compare with. Both king squares are
                // looked up after it, as the king itself may have moved, and the move is taken
                // back before checks() runs, which needs the position as it was.
                makeMoveForTurn(m);
                const bool exposed = isAttackedBy(kingSquare(us), ~us);
                const bool check = isAttackedBy(kingSquare(~us), us);
                unmakeMoveForTurn(m);
                // In check the tests alone do not decide: the evasion generator
                // offers only moves that meet the check, and keeps the king off
                // the checking line behind it.
                if (!inCheck) {
                    ASSERT_EQ(legalByTests, !exposed) << exportFen() << " " << moveName(m);
                }
                // Not seen: castling checks, a promoted man's own checks,
                // and an en-passant capture uncovering a line through the taken pawn.
                if (exposed || isCastling(m) || isPromotion(m) || isEnPassant(m)) continue;
                // Only moves that leave the own king unattacked get this far. The position is
                // restored by now, so the FEN in the message is the one before the move. A failed
                // assertion leaves just this lambda, so the rest of the node's moves go untested.
                ASSERT_EQ(checks(m), check) << exportFen() << " " << moveName(m);
            }
        });
    });
}
