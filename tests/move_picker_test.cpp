// The staged picker: what it hands out over all its stages at every node
// of small trees, the order rules of each stage, and the statistics behind
// them (killers, history, gain).
#include "search/move_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/exchange.h"
#include "board/fen.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_generators.h"
#include "board/move_text.h"
#include "eval/evaluate.h"
#include "search/move_stats.h"
#include "tests/move_reference.h"
#include "tests/test_support.h"

using namespace board;
using namespace testing_support;
using search::history;

namespace {

// Runs the staged picker until it gives no move and checks which moves came, in what order and
// from which stage. The picker keeps its place in current (pickerStage, moves, nextMove), so
// pickAll notes stage and score in a Picked before the next call changes them. Killers sit in
// current too, while history and gain are global tables that the tests fill by hand after a reset.
// The last tests call updateQuietCutoff, the counter functions and updateGain directly.
struct Picked {
    Move move;
    int stage;           // pickerStage right after the move came out
    std::int32_t score;  // the entry's score, for moves taken from the list
};

std::vector<Picked> pickAll(int startStage, bool listOrder = false) {
    current->pickerStage = std::uint8_t(startStage);
    // The flags stay set in current after the return; the tree test reads them to know whether the
    // quiet moves were sorted.
    current->pruneFlags = listOrder ? search::skipQuietSorting : 0;
    std::vector<Picked> out;
    for (;;) {
        const Move m =
            current->turn == White ? search::pickMove<White>() : search::pickMove<Black>();
        if (!m) break;
        const int stage = current->pickerStage;
        // After a killer comes out, pickerStage already names the stage to follow: SecondKiller
        // after the first, GenerateQuiets after the second. Killers are not taken from the list,
        // so they have no entry to read.
        const bool fromList = stage != search::SecondKiller && stage != search::GenerateQuiets;
        // nextMove is already one past the entry just handed out. The cast to signed comes before
        // the shift, so a high half of 0xFFFF reads as -1 and not as 65535.
        out.push_back({m, stage, fromList ? std::int32_t(current->moves[current->nextMove - 1]) >> 16 : -1});
        if (out.size() > 400) break;
    }
    return out;
}

std::vector<Move> movesOf(const std::vector<Picked>& picked) {
    std::vector<Move> moves;
    for (const Picked& p : picked) moves.push_back(p.move);
    return moves;
}

std::string namesOf(const std::vector<Picked>& picked, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < picked.size() && i < count; i++) {
        if (i) text.append(" ");
        text.append(moveName(picked[i].move));
    }
    return text;
}

// The stage is left out of the comparison, so a move given once as a killer and again as a quiet
// move counts as two.
long timesIn(const std::vector<Picked>& picked, Move m) {
    return std::count_if(picked.begin(), picked.end(),
                         [m](const Picked& p) { return p.move == m; });
}

bool exchangeOkForTurn(Move m) {
    return current->turn == White ? exchangeOk<White>(m, 0) : exchangeOk<Black>(m, 0);
}

class Picker : public ::testing::Test {
protected:
    // The history is global and tests write into it, so it is reset before each test; leftovers
    // would change the order in the next.
    void SetUp() override {
        initEngineTables();
        search::resetMoveStats();
    }
    // The killers go in after setPosition, into the state current then points at. Zero, the
    // default, means no killer.
    void setUp(const std::string& fen, Move killer0 = 0, Move killer1 = 0) {
        setPosition(fen);
        eval::evaluate();
        current->killers[0] = killer0;
        current->killers[1] = killer1;
    }
    Move move(const char* text) { return textToMove(text); }
};

struct WalkStart {
    const char* fen;
    int depth;
};

// Small trees with castling, en passant, promotions, pins and checks.
const WalkStart walkStarts[] = {
    {StartFen, 3},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 3},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3},
    {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1", 3},
    {"1k6/8/8/5pP1/4K1P1/8/8/8 w - f6 0 1", 3},
};

}  // namespace

TEST_F(Picker, HandsOutEveryMoveOnceAtEveryNode) {
    std::mt19937 random(2024);
    for (auto& row : history)
        for (auto& counter : row) {
            // A counter holds cutoffs in the high byte and tries in the low one. Tries start at 1,
            // as the score divides by them, and cutoffs never exceed tries, which keeps the score
            // between 0 and 256.
            const int tries = 1 + int(random() % 200);
            counter = std::uint16_t((int(random() % unsigned(tries + 1)) << 8) | tries);
        }
    for (const WalkStart& start : walkStarts) {
        setPosition(start.fen);
        walkTree(start.depth, [&](int) {
            const std::vector<Move> pseudo = referencePseudoLegalMoves();
            // A killer from this node half of the time, else a stray move code.
            for (auto& killer : current->killers)
                killer = (random() & 1) && !pseudo.empty() ? pseudo[random() % pseudo.size()]
                                                           : Move(random() & 0x1FFF);
            const bool inCheck = sideToMoveInCheck();
            const std::vector<Picked> picked = pickAll(
                inCheck ? search::GenerateEvasions : search::GenerateCaptures, (random() & 3) == 0);
            const std::vector<Move> handed = movesOf(picked);
            const Square enemyKing = kingSquare(Color(current->turn ^ 1));

            std::vector<Move> expected;
            // Out of check the picker gives pseudo-legal moves, so the reference is not filtered
            // for legality; a stray killer must not add a move to the set.
            if (!inCheck) {
                // Rook and bishop promotions never; the knight only where it checks.
                for (Move m : pseudo) {
                    const int kind = moveKind(m);
                    if (kind == moveKind(PromotionRook) || kind == moveKind(PromotionLightBishop) ||
                        kind == moveKind(PromotionDarkBishop))
                        continue;
                    if (kind == moveKind(PromotionKnight) &&
                        !(knightAttacks[enemyKing] & bit(moveTo(m))))
                        continue;
                    expected.push_back(m);
                }
                ASSERT_EQ(differenceOf(expected, handed), "");
            } else {
                const std::vector<Move> all = sorted(pseudo);
                std::vector<Move> legal;
                for (Move m : handed) {
                    ASSERT_TRUE(std::binary_search(all.begin(), all.end(), m))
                        << exportFen() << " " << moveName(m);
                    const bool ok =
                        current->turn == White ? isLegalPseudo<White>(m) : isLegalPseudo<Black>(m);
                    if (ok) legal.push_back(m);
                }
                for (Move m : referenceLegalMoves())
                    if (!isPromotion(m) || moveKind(m) == moveKind(PromotionQueen))
                        expected.push_back(m);
                ASSERT_EQ(differenceOf(expected, legal), "");
                // Sorting puts equal moves side by side. The comparison above leaves out illegal
                // moves, so a repeat among those shows only here.
                const std::vector<Move> once = sorted(handed);
                ASSERT_EQ(std::adjacent_find(once.begin(), once.end()), once.end()) << exportFen();
            }

            // Each stage hands out best first; the exchange test splits the captures.
            for (std::size_t i = 0; i < picked.size(); i++) {
                const Picked& p = picked[i];
                if (p.stage == search::GoodCaptures) {
                    ASSERT_TRUE(exchangeOkForTurn(p.move))
                        << exportFen() << " " << moveName(p.move);
                }
                if (p.stage == search::LosingCaptures) {
                    ASSERT_FALSE(exchangeOkForTurn(p.move))
                        << exportFen() << " " << moveName(p.move);
                }
                if (p.stage == search::SecondKiller || p.stage == search::GenerateQuiets) {
                    ASSERT_TRUE(p.move == current->killers[0] || p.move == current->killers[1]);
                    // A killer whose destination is now occupied would be a capture, and those
                    // belong to the capture stages.
                    ASSERT_FALSE(placement.squares[moveTo(p.move)]);
                }
                const bool sortedStage = p.stage == search::GoodCaptures ||
                                         p.stage == search::LosingCaptures ||
                                         p.stage == search::Evasions ||
                                         (p.stage == search::QuietMoves && !current->pruneFlags);
                // Scores are compared only within one stage, as each starts its order afresh;
                // equal scores are allowed.
                if (i > 0 && sortedStage && picked[i - 1].stage == p.stage) {
                    ASSERT_GE(picked[i - 1].score, p.score)
                        << exportFen() << " " << moveName(p.move);
                }
            }
        });
    }
}

TEST_F(Picker, KillersComeRightAfterTheCapturesAndOnlyOnce) {
    setUp(StartFen, move("g1f3"), move("e2e4"));
    const std::vector<Picked> picked = pickAll(search::GenerateCaptures);
    // Sixteen pawn moves and four knight moves: the two killers are among the 20 and add none.
    ASSERT_EQ(picked.size(), 20u);
    EXPECT_EQ(namesOf(picked, 2), "g1f3 e2e4");
    EXPECT_EQ(timesIn(picked, move("g1f3")), 1);
    EXPECT_EQ(timesIn(picked, move("e2e4")), 1);
}

TEST_F(Picker, KillersThatNoLongerFitAreSkipped) {
    // An own man on the destination; a blocked path; an enemy man now on the
    // destination (a capture, offered once with the captures).
    setUp("4k3/8/8/8/8/3p4/4P3/R3K1NR w - - 0 1", move("e1e2"), move("a1a8"));
    const std::vector<Picked> blocked = pickAll(search::GenerateCaptures);
    EXPECT_EQ(namesOf(blocked, 1), "e2d3");
    // The a-file is open up to a8, so this killer fits and comes once; e1e2 meets its own pawn and
    // never comes.
    EXPECT_EQ(timesIn(blocked, move("a1a8")), 1);
    EXPECT_EQ(timesIn(blocked, move("e1e2")), 0);

    setUp("4k3/8/8/8/8/3p4/4P3/R3K1NR w - - 0 1", move("e2d3"), move("g1f3"));
    const std::vector<Picked> capture = pickAll(search::GenerateCaptures);
    EXPECT_EQ(namesOf(capture, 2), "e2d3 g1f3");
    EXPECT_EQ(timesIn(capture, move("e2d3")), 1);
}

TEST_F(Picker, EqualHistoryIsOrderedByTheWholeWord) {
    // Every quiet move scores the same: the greatest word, signed, comes
    // first, so the move code breaks the ties.
    setUp("4k3/8/8/8/8/8/P7/RN2K2R w K - 0 1");
    const std::vector<Picked> picked = pickAll(search::GenerateCaptures);
    std::uint32_t list[MaxMoves];
    // Picking leaves the position as it was, and there are no captures or killers here, so this
    // list holds everything the picker gave.
    const std::uint32_t* end = genQuiets<White>(list, nullptr);
    std::vector<std::uint32_t> words(list, const_cast<std::uint32_t*>(end));
    std::stable_sort(words.begin(), words.end(),
                     [](std::uint32_t a, std::uint32_t b) { return std::int32_t(a) > std::int32_t(b); });
    ASSERT_EQ(picked.size(), words.size());
    for (std::size_t i = 0; i < picked.size(); i++) EXPECT_EQ(picked[i].move, Move(words[i])) << i;
    // Castling's kind bits make it the greatest word.
    EXPECT_EQ(namesOf(picked, 1), "e1g1(castle)");
}

TEST_F(Picker, HistoryOrdersQuietMovesUnlessPruningStarted) {
    setUp("4k3/8/8/8/8/8/P7/RN2K2R w K - 0 1", move("h1h8"));
    // One cutoff in 2 tries gives 1 * 256 / 2 = 128 and 3 in 3 gives 256, so the king move comes
    // before the knight's; the killer precedes both without any history.
    history[WhiteKnight][moveTo(move("b1c3"))] = 0x0102;  // 128
    history[WhiteKing][moveTo(move("e1f2"))] = 0x0303;    // 256
    EXPECT_EQ(namesOf(pickAll(search::GenerateCaptures), 3), "h1h8 e1f2 b1c3");

    setUp("4k3/8/8/8/8/8/P7/RN2K2R w K - 0 1", move("h1h8"));
    // setUp does not clear the history written above, so a sort would still bring e1f2 forward;
    // the generator's order shows that none took place.
    const std::vector<Picked> inOrder = pickAll(search::GenerateCaptures, true);
    std::uint32_t list[MaxMoves];
    const std::uint32_t* end = genQuiets<White>(list, nullptr);
    std::vector<Move> expected{move("h1h8")};
    for (const std::uint32_t* e = list; e != end; e++)
        if (Move(*e) != move("h1h8")) expected.push_back(Move(*e));
    EXPECT_EQ(movesOf(inOrder), expected);
}

TEST_F(Picker, LosingCapturesComeLast) {
    // The pawn on c6 guards d5, so the queen would be lost for a pawn. The capture has to wait
    // until the quiet moves are out, and must not come earlier as a good one.
    setUp("4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1");
    const std::vector<Picked> picked = pickAll(search::GenerateCaptures);
    ASSERT_FALSE(picked.empty());
    EXPECT_EQ(moveName(picked.back().move), "d2d5");
    EXPECT_EQ(picked.back().stage, search::LosingCaptures);
    EXPECT_EQ(timesIn(picked, move("d2d5")), 1);
}

TEST_F(Picker, QuietEvasionsAfterCapturesKillerFirst) {
    // The rook on e4 checks: the knight may take it, the bishop block, the king step aside.
    setUp("4k3/8/8/2N5/4r3/8/8/3BK3 w - - 0 1", move("e1f1"));
    // Evasions have no separate killer stage: a killer scores a fixed 255, so among quiet moves
    // only a full 256, here 2 cutoffs in 2 tries, goes before it. The step to f2 has 1 * 256 / 255
    // = 1, and the bishop's block, with no cutoffs, comes last.
    history[WhiteKing][moveTo(move("e1d2"))] = 0x0202;  // 256: more than a killer
    history[WhiteKing][moveTo(move("e1f1"))] = 0x0001;
    history[WhiteKing][moveTo(move("e1f2"))] = 0x01FF;
    const std::vector<Picked> picked = pickAll(search::GenerateEvasions);
    EXPECT_EQ(namesOf(picked, 4), "c5e4 e1d2 e1f1 e1f2");
    ASSERT_EQ(picked.size(), 5u);
    EXPECT_EQ(picked[0].score, 3 * 2048 + 5 * 256);
    EXPECT_EQ(picked[1].score, 256);
    EXPECT_EQ(picked[2].score, 255);
    EXPECT_EQ(picked[3].score, 1);
    EXPECT_EQ(moveName(picked[4].move), "d1e2");
}

// A cutoff adds 0x0101 and a try adds 1. At 255 tries the next one would carry into the cutoffs,
// so both bytes are halved first: 0x80FF becomes 0x407F, then 0x4180 or 0x4080. The score rounds
// down: 0x2030 gives 32 * 256 / 48 = 170.
TEST(MoveStats, HistoryCounterArithmetic) {
    struct Case {
        std::uint16_t before, afterCutoff, afterTry;
        int score;
    } cases[] = {
        {0x80FF, 0x4180, 0x4080, 128},  // full tries halve both bytes first
        {0x2030, 0x2131, 0x2031, 170}, {0x0001, 0x0102, 0x0002, 0},
        {0x0102, 0x0203, 0x0103, 128}, {0xFFFF, 0x8080, 0x7F80, 256},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search::withCutoff(c.before), c.afterCutoff) << std::hex << c.before;
        EXPECT_EQ(search::withTry(c.before), c.afterTry) << std::hex << c.before;
        EXPECT_EQ(historyScore(c.before), c.score) << std::hex << c.before;
    }
}

TEST_F(Picker, QuietCutoffUpdatesKillersAndHistory) {
    setUp(StartFen, move("a2a3"), move("h2h3"));
    const Move g1f3 = move("g1f3");
    // Hand out moves until g1f3 comes, as the scout search would, then cut.
    std::vector<Move> before;
    current->pickerStage = search::GenerateCaptures;
    current->pruneFlags = search::skipQuietSorting;
    // The picker is left standing at g1f3 and not run to its end, because the update below depends
    // on how far the list has been handed out. Unsorted, the moves before it are those the
    // generator wrote first.
    for (Move m; (m = search::pickMove<White>()) != g1f3;) before.push_back(m);
    ASSERT_EQ(current->pickerStage, search::QuietMoves);
    search::updateQuietCutoff(g1f3, 0, true);
    EXPECT_EQ(current->killers[0], g1f3);
    EXPECT_EQ(current->killers[1], move("a2a3"));
    EXPECT_EQ(history[WhiteKnight][moveTo(g1f3)], 0x0102);
    // Every quiet move handed out or passed over before it has one more try;
    // the killers came before the quiet stage but lie in its list too.
    for (Move m : {move("a2a3"), move("h2h3"), move("a2a4"), move("b1c3")})
        EXPECT_EQ(history[placement.squares[moveFrom(m)]][moveTo(m)], 0x0002) << moveName(m);
    // g1h3 had not been reached, so it is not charged with a try and keeps the starting value.
    EXPECT_EQ(history[WhiteKnight][moveTo(move("g1h3"))], 0x0001);

    // The same cutoff again: no killer shift; with keepKillers none at all.
    search::updateQuietCutoff(g1f3, 0, false);
    EXPECT_EQ(current->killers[1], move("a2a3"));
    search::updateQuietCutoff(move("b1c3"), search::keepKillers, false);
    EXPECT_EQ(current->killers[0], g1f3);
    // keepKillers guards the killers only: b1c3 still gets its cutoff in the history, from 0x0002
    // to 0x0103. With false as the last argument no other move is charged.
    EXPECT_EQ(history[WhiteKnight][moveTo(g1f3)], 0x0203);
    EXPECT_EQ(history[WhiteKnight][moveTo(move("b1c3"))], 0x0103);
}

// Each evaluation is from the view of its own side to move, so the change is minus the sum of
// parent and child: 10 and -30 give 20, which replaces 5, while 10 and 0 give -10, which only
// lowers 5 to 4. An entry rises at once and sinks one step at a time.
TEST(MoveStats, GainFollowsTheEvaluationChangeOfQuietMoves) {
    initEngineTables();
    search::resetMoveStats();
    setPosition(StartFen);
    PositionState& root = positionStack[0];
    PositionState& child = positionStack[1];
    struct Case {
        const char* why;
        Move lastMove;
        int captured;
        std::int16_t parentEval, childEval, gainBefore, gainAfter;
    } cases[] = {
        {"a better change replaces the entry", encodeMove(6, 21), 0, 10, -30, 5, 20},
        {"a worse one lowers it by one", encodeMove(6, 21), 0, 10, 0, 5, 4},
        {"an equal one keeps it", encodeMove(6, 21), 0, 10, -15, 5, 5},
        {"castling counts", encodeMove(4, 6, CastleFlag), 0, 0, -40, 0, 40},
        {"a capture does not", encodeMove(6, 21), BlackPawn, 10, -30, 5, 5},
        {"a promotion does not", encodeMove(52, 60, PromotionQueen), 0, 10, -30, 5, 5},
        {"en passant does not", encodeMove(36, 43, EnPassantKind), 0, 10, -30, 5, 5},
        {"nor a null move", 0, 0, 10, -30, 5, 5},
    };
    for (const Case& c : cases) {
        root.evalScore = c.parentEval;
        child.evalScore = c.childEval;
        child.lastMove = c.lastMove;
        child.captured = std::uint8_t(c.captured);
        child.movedPiece = WhiteKnight;
        // The low 12 bits are the from and to squares; masking drops the kind, so castling e1g1
        // shares the entry of a plain e1g1.
        std::int16_t& entry = search::gain[WhiteKnight][c.lastMove & 0x0FFF];
        entry = c.gainBefore;
        // updateGain sets current against the state before it on the stack, so current is moved to
        // the child by hand, with no move made, and back afterwards.
        current = &child;
        search::updateGain();
        current = &root;
        EXPECT_EQ(entry, c.gainAfter) << c.why;
        // The root itself never counts.
        entry = c.gainBefore;
        // The root has no parent to compare with. It gets the case's last move as well, so that a
        // missing move is not what keeps the entry unchanged.
        root.lastMove = c.lastMove;
        search::updateGain();
        EXPECT_EQ(entry, c.gainBefore) << c.why << " at the root";
    }
}
