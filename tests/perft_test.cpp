// Leaf counts of the legal move tree against published counts, the
// incremental record along every line of small trees, and the "go perft"
// and move-list checks of the shell.
#include "shell/perft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/record_setup.h"
#include "eval/evaluate.h"
#include "search/limits.h"
#include "shell/uci.h"
#include "tests/engine_process.h"
#include "tests/move_reference.h"
#include "tests/test_support.h"

using namespace board;
using namespace testing_support;

namespace {

struct PerftCase {
    std::string fen;
    int depth;
    std::uint64_t leaves;
};

// Lines of "<FEN> ;D1 <count> ;D2 <count> ... [;id ...]". Every line must
// give a position and at least one count, so a table cannot shrink unseen.
std::vector<PerftCase> readTable(const std::string& name) {
    std::ifstream file(std::string(ZORV_TEST_DATA) + "/" + name);
    EXPECT_TRUE(file.good()) << name;
    std::vector<PerftCase> cases;
    std::string line;
    int lineNumber = 0;
    while (std::getline(file, line)) {
        lineNumber++;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const std::size_t firstField = line.find(';');
        std::string fen = line.substr(0, firstField);
        fen.erase(fen.find_last_not_of(" \t") + 1);
        int counts = 0;
        for (std::size_t at = firstField; at != std::string::npos; at = line.find(';', at + 1)) {
            int depth = 0;
            unsigned long long leaves = 0;
            if (std::sscanf(line.c_str() + at, ";D%d %llu", &depth, &leaves) == 2) {
                cases.push_back({fen, depth, leaves});
                counts++;
            }
        }
        EXPECT_GT(counts, 0) << name << " line " << lineNumber << " holds no count";
    }
    return cases;
}

// Counts the default suite runs (a few seconds in a release build); the
// deep run below takes the rest.
constexpr std::uint64_t ShallowLeafLimit = 300000;

// Every position of the table runs at least its first depth, and every
// count the run selects is compared; a position that cannot be set up
// fails the run instead of dropping out of it.
void runCases(const std::vector<PerftCase>& table, bool deep) {
    initEngineTables();
    std::set<std::string> positions, positionsRun;
    std::size_t expected = 0, ran = 0;
    for (const PerftCase& c : table) {
        positions.insert(c.fen);
        const bool wanted =
            deep ? (c.depth <= 5 || c.leaves <= 200000000) : c.leaves <= ShallowLeafLimit;
        if (!wanted) continue;
        expected++;
        const char* error = nullptr;
        if (!setupFromFen(c.fen.c_str(), &error)) {
            ADD_FAILURE() << c.fen << ": " << error;
            continue;
        }
        EXPECT_EQ(shell::perft(c.depth), c.leaves) << c.fen << " depth " << c.depth;
        ran++;
        positionsRun.insert(c.fen);
    }
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(positionsRun, positions);
}

}  // namespace

TEST(Perft, StandardPositionsAtShallowDepths) { runCases(readTable("standard.epd"), false); }

TEST(Perft, SuitePositionsAtShallowDepths) { runCases(readTable("perftsuite.epd"), false); }

// Fischer random positions: a published table, and constructed ones (the
// king on its castling target, king and rook trading squares, a rook that
// alone shields the king's target, two rooks on one wing) with random
// games from random arrays, counted by an independent program.
TEST(Perft, Chess960PositionsAtShallowDepths) {
    Chess960Mode mode;
    runCases(readTable("chess960.epd"), false);
    runCases(readTable("chess960_constructed.epd"), false);
}

// Opt in with --gtest_also_run_disabled_tests --gtest_filter='Perft.DISABLED_*':
// every count to depth 5, and at depth 6 the ones of up to 200 million leaves.
TEST(Perft, DISABLED_StandardPositionsDeep) { runCases(readTable("standard.epd"), true); }
TEST(Perft, DISABLED_SuitePositionsDeep) { runCases(readTable("perftsuite.epd"), true); }
TEST(Perft, DISABLED_Chess960PositionsDeep) {
    Chess960Mode mode;
    runCases(readTable("chess960.epd"), true);
    runCases(readTable("chess960_constructed.epd"), true);
}

TEST(Perft, TrapsOfEnPassantAndPins) {
    // Positions whose trees turn on the rare rules; counts from the legal
    // moves computed by making every pseudo-legal move and testing the king.
    const char* fens[] = {
        // The double-stepped pawn alone shields the king from a bishop (only a
        // FEN gets there): taking it en passant opens the diagonal.
        "8/k7/8/8/3Pp3/8/8/4K1B1 b - d3 0 1",
        // Both pawns leave the king's rank at once.
        "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",
        // Taking en passant removes the pawn that gives check.
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
        // A pinned pawn may take en passant only along the pin.
        "8/8/1k6/8/3pP3/8/8/6BK b - e3 0 1",
        "7k/8/8/1b6/2pP4/8/4K3/8 b - d3 0 1",
        // Promotions with and without capture, out of check and into it.
        "r3k3/1P4P1/8/8/8/8/6p1/4K2R w K - 0 1",
        "4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 1",
    };
    for (const char* fen : fens) {
        setPosition(fen);
        std::function<std::uint64_t(int)> count = [&](int depth) -> std::uint64_t {
            if (depth == 0) return 1;
            std::uint64_t leaves = 0;
            for (Move m : referenceLegalMoves()) {
                makeMoveForTurn(m);
                leaves += count(depth - 1);
                unmakeMoveForTurn(m);
            }
            return leaves;
        };
        for (int depth = 1; depth <= 3; depth++)
            EXPECT_EQ(shell::perft(depth), count(depth)) << fen << " depth " << depth;
    }
}

namespace {

// Small trees that still hold castling, en passant, promotions and pins.
const char* const walkFens[] = {
    StartFen,
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    "1k6/8/8/5pP1/4K1P1/8/8/8 w - f6 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "8/k7/8/8/3Pp3/8/8/4K1B1 b - d3 0 1",
};

// The same in Fischer random chess, with castling of every shape.
const char* const walk960Fens[] = {
    "4k3/8/8/8/8/8/8/rRK4R w HB - 0 1",
    "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1",
    "2rkr3/8/8/8/8/8/8/2RKR3 w ECec - 0 1",
    "2r1kr2/8/8/8/8/5b2/8/2R1KR1q w FCfc - 0 1",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
};

void forEachWalkPosition(const std::function<void(const char*)>& body) {
    forEachPosition(walkFens, walk960Fens, body);
}

struct Snapshot {
    BoardState board;
    PositionState* top;
    int historyTop;
};

}  // namespace

TEST(PerftWalk, MakeAndUnmakeKeepEveryIncrementalField) {
    forEachWalkPosition([&](const char* fen) {
        std::function<void(int)> walk = [&](int depthLeft) {
            eval::evaluate();
            Move moves[MaxLegalMoves];
            const int count = legalMovesForTurn(moves);
            for (int i = 0; i < count; i++) {
                const Snapshot before{placement, current, historyTop};
                makeMoveForTurn(moves[i]);
                PositionState fresh = *current;
                computeRecord(fresh);
                const std::string where = std::string(fen) + " after " + moveName(moves[i]);
                ASSERT_EQ(current->key, fresh.key) << where;
                ASSERT_EQ(current->pawnKey, fresh.pawnKey) << where;
                ASSERT_EQ(current->material, fresh.material) << where;
                ASSERT_EQ(current->pstScore, fresh.pstScore) << where;
                for (Square s = 0; s < 64; s++) {
                    if (isSlider(placement.squares[s])) {
                        ASSERT_EQ(current->sliderAttacks[s], fresh.sliderAttacks[s]) << where;
                    }
                }
                ASSERT_EQ(keyHistory[historyTop], current->key) << where;
                if (depthLeft > 1) walk(depthLeft - 1);
                unmakeMoveForTurn(moves[i]);
                ASSERT_EQ(std::memcmp(&before.board, &placement, sizeof placement), 0) << where;
                ASSERT_EQ(before.top, current) << where;
                ASSERT_EQ(before.historyTop, historyTop) << where;
            }
        };
        walk(3);
    });
}

TEST(PerftWalk, LegalMovesAreThoseThatLeaveTheKingSafe) {
    forEachWalkPosition([&](const char*) {
        walkTree(3, [&](int) {
            Move moves[MaxLegalMoves];
            const int count = legalMovesForTurn(moves);
            const std::vector<Move> listed(moves, moves + count);
            ASSERT_EQ(differenceOf(referenceLegalMoves(), listed), "");
        });
    });
}

TEST(PerftWalk, ByProductsTheGeneratorsReadMatchAFreshComputation) {
    forEachWalkPosition([&](const char*) {
        walkTree(2, [&](int) {
            const ByProducts expected = referenceByProducts();
            for (int c = 0; c < 2; c++) {
                ASSERT_EQ(current->attacks[c], expected.attacks[c])
                    << exportFen() << " colour " << c;
                ASSERT_EQ(current->pawnAttacks[c], expected.pawnAttacks[c])
                    << exportFen() << " colour " << c;
                ASSERT_EQ(current->kingBlockers[c], expected.kingBlockers[c])
                    << exportFen() << " colour " << c;
            }
        });
    });
}

TEST(PerftCommand, DividesByRootMoveAndTotals) {
    const EngineRun run =
        runEngine("position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1\ngo perft 2\nquit\n");
    std::vector<std::string> divide;
    std::size_t i = 0;
    auto isDivideLine = [](const std::string& line) {
        char move[8] = {};
        unsigned long long leaves = 0;
        char rest = 0;
        return std::sscanf(line.c_str(), "%4[a-h1-8]: %llu%c", move, &leaves, &rest) == 2 &&
               std::strlen(move) == 4;
    };
    while (i < run.lines.size() && !isDivideLine(run.lines[i])) i++;
    std::uint64_t sum = 0;
    for (; i < run.lines.size() && isDivideLine(run.lines[i]); i++) {
        divide.push_back(run.lines[i]);
        sum += std::stoull(run.lines[i].substr(6));
    }
    ASSERT_LT(i + 1, run.lines.size());
    EXPECT_EQ(run.lines[i], "");
    EXPECT_EQ(run.lines[i + 1], "Nodes searched: 66");
    EXPECT_EQ(divide.size(), 15u);
    EXPECT_EQ(sum, 66u);
    EXPECT_EQ(std::count_if(divide.begin(), divide.end(),
                            [](const std::string& l) { return l.rfind("e1g1: ", 0) == 0; }),
              1);
}

namespace {

std::string firstFields(const std::string& fen) {
    std::size_t end = 0;
    for (int i = 0; i < 4 && end != std::string::npos; i++) end = fen.find(' ', end + 1);
    return fen.substr(0, end);
}

}  // namespace

TEST(PositionCommand, MovesStopAtTheFirstIllegalOne) {
    struct Case {
        const char* command;
        const char* fen;  // the position the moves before the first illegal one lead to
    } cases[] = {
        {"position startpos moves e2e4 e7e5 e1e3 e8e7",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"},
        {"position startpos moves e7e5", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
        // The knight is pinned; the move after it stays unplayed too.
        {"position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1 moves e2c3 e7e6",
         "4k3/4r3/8/8/8/8/4N3/4K3 w - -"},
        // Castling out of check, through an attacked square, without the right; and a legal one.
        {"position fen 4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1 moves e1g1",
         "4k3/8/8/8/8/8/4r3/R3K2R w KQ -"},
        {"position fen 4k3/8/8/8/8/5r2/8/R3K2R w KQ - 0 1 moves e1g1",
         "4k3/8/8/8/8/5r2/8/R3K2R w KQ -"},
        {"position fen 4k3/8/8/8/8/8/8/R3K2R w Q - 0 1 moves e1g1", "4k3/8/8/8/8/8/8/R3K2R w Q -"},
        {"position fen 4k3/8/8/8/8/5r2/8/R3K2R w KQ - 0 1 moves e1c1",
         "4k3/8/8/8/8/5r2/8/2KR3R b - -"},
        // A promotion without a letter becomes a queen; an underpromotion is a legal move too.
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8 e8e7",
         "1Q6/4k3/8/8/8/8/8/4K3 w - -"},
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8r", "1R2k3/8/8/8/8/8/8/4K3 b - -"},
        // En passant right after the double step, and not later.
        {"position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1 moves e5d6",
         "4k3/8/3P4/8/8/8/8/4K3 b - -"},
        {"position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1 moves e1d1 e8d8 e5d6",
         "3k4/8/8/3pP3/8/8/8/3K4 w - -"},
        // En passant that reopens a diagonal onto the own king.
        {"position fen 8/k7/8/8/3Pp3/8/8/4K1B1 b - d3 0 1 moves e4d3",
         "8/k7/8/8/3Pp3/8/8/4K1B1 b - d3"},
    };
    for (const auto& c : cases) {
        initEngineTables();
        shell::positionCommand(c.command);
        EXPECT_EQ(firstFields(exportFen()), c.fen) << c.command;
    }
}

TEST(GoCommand, SearchmovesKeepsOnlyLegalMoves) {
    setPosition("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    const search::GoLimits limits = shell::readGoTokens("go depth 1 searchmoves e2c3 e1d1 e1e2 e1f1 a1a2").limits;
    ASSERT_EQ(limits.searchMoveCount, 2);
    EXPECT_EQ(moveName(limits.searchMoves[0]), "e1d1");
    EXPECT_EQ(moveName(limits.searchMoves[1]), "e1f1");
}
