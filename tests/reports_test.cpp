// The lines a search prints: score texts, bounds, the selective depth, the
// principal variation followed through the hash tables (its stops at a
// repetition, a stale move and the line's capacity), the MultiPV lines, the
// final bestmove/ponder lines, and silence while reports are off. Standard
// output is redirected around each call to compare the exact lines.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/legal_moves.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/node_count.h"
#include "search/reports.h"
#include "search/root_state.h"
#include "search/search_control.h"
#include "shell/reports.h"
#include "search/tt.h"
#include "shell/engine_state.h"
#include "tests/search_support.h"
#include "tests/test_support.h"

using namespace board;
using testing_support::playOnRoot;
using testing_support::setPosition;
namespace report = search::report;

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr long long Nodes = 123456;

using testing_support::printedBy;

// The nodes-per-second figure, the time since "go" and the table's fill
// depend on the clock and the tables; exact comparisons see "nps *" and
// neither of the other two (their presence is a session test's).
std::string withoutNps(std::string line) {
    for (const char* field : {" hashfull ", " time "}) {
        const std::size_t at = line.find(field);
        if (at == std::string::npos) continue;
        std::size_t end = at + std::strlen(field);
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') end++;
        line = line.substr(0, at) + line.substr(end);
    }
    const std::size_t at = line.find(" nps ");
    if (at == std::string::npos) return line;
    std::size_t end = at + 5;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') end++;
    return line.substr(0, at) + " nps *" + line.substr(end);
}

std::vector<std::string> withoutNps(std::vector<std::string> lines) {
    for (std::string& line : lines) line = withoutNps(line);
    return lines;
}

std::string textOf(Move move) {
    MoveText out;
    moveToText(move, out);
    return out;
}

std::string joined(const std::vector<Move>& moves, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < moves.size(); i++) {
        if (i) out += ' ';
        out += textOf(moves[i]);
    }
    return out;
}

enum class Table { Main, PvHash };

// Plays the moves from the current position, storing each as the best move
// of the position it is played from, then takes them all back.
std::vector<Move> storeLine(const std::vector<std::string>& moves, Table table = Table::Main) {
    std::vector<Move> played;
    for (const std::string& m : moves) {
        const Move move = textToMove(m.c_str());
        if (table == Table::Main)
            search::ttStoreLower(move, 0, 10);
        else
            search::pvHashStore(move, 0, 10, 0, 0);
        makeMoveForTurn(move);
        played.push_back(move);
    }
    for (auto it = played.rbegin(); it != played.rend(); ++it) unmakeMoveForTurn(*it);
    return played;
}

// A move stored for the position after the given moves, without checks of any kind.
void storeAfter(const std::vector<std::string>& path, Move move) {
    std::vector<Move> played;
    for (const std::string& m : path) {
        played.push_back(textToMove(m.c_str()));
        makeMoveForTurn(played.back());
    }
    search::ttStoreLower(move, 0, 20);
    for (auto it = played.rbegin(); it != played.rend(); ++it) unmakeMoveForTurn(*it);
}

// What the root search leaves before each root move.
void clearRecordsAboveRoot() {
    std::memset(positionStack + 1, 0, sizeof positionStack - sizeof positionStack[0]);
}

std::uint32_t multiPvEntry(Move move, int score) {
    return std::uint32_t(std::uint16_t(score)) << 16 | move;
}

class Reports : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::freshSearchState();
        search::reportSink = &shell::uciReports;
        resetShared();
        search::nodeTotal->store(Nodes);
        search::timing.start = platform::tickMs();
    }
    void TearDown() override {
        resetShared();
        search::reportSink = &search::silentReports;
    }

    static void resetShared() {
        shell::engine.reportsOn = true;
        shell::engine.pendingInfo[0] = 0;
        search::control.multiPv = 1;
        search::rootState = search::RootState{};
        search::rootList = search::RootList{};
        std::memset(search::multiPvList, 0, sizeof search::multiPvList);
        search::timing.start = 0;
    }
};

TEST_F(Reports, ScoreTextsInLineAndMultiPv) {
    struct Case {
        int score;
        const char* text;
    };
    const Case cases[] = {
        {0, "cp 0"},
        {-25, "cp -25"},
        {30000, "cp 30000"},
        {-30000, "cp -30000"},
        {30001, "mate 1380"},
        {31000, "mate 880"},
        {32760, "mate 0"},
        {32759, "mate 1"},
        {32758, "mate 1"},
        {32757, "mate 2"},
        {-32760, "mate 0"},   // -1 / 2 truncates toward zero
        {-32759, "mate -1"},
        {-32758, "mate -1"},  // -3 / 2
        {-32757, "mate -2"},
    };
    setPosition(StartFen);
    search::rootState.rootBestMove = textToMove("e2e4");
    for (const Case& c : cases) {
        clearRecordsAboveRoot();
        const std::string expected = std::string("score ") + c.text + " nodes 123456";
        // A window around the score: no bound word.
        auto lines = printedBy([&] { report::line(3, c.score - 1, c.score + 1, c.score); });
        ASSERT_EQ(lines.size(), 1u) << c.score;
        EXPECT_EQ(withoutNps(lines[0]), "info depth 3 seldepth 0 " + expected + " nps * pv e2e4") << c.score;

        // The MultiPV score comes signed from the entry's high half.
        search::multiPvList[0] = multiPvEntry(textToMove("e2e4"), c.score);
        lines = printedBy([] { report::multiPv(3, 0); });
        ASSERT_EQ(lines.size(), 1u) << c.score;
        EXPECT_EQ(withoutNps(lines[0]), "info multipv 1 depth 3 " + expected + " nps * pv e2e4") << c.score;
    }
}

TEST_F(Reports, BoundWordFollowsTheWindow) {
    struct Case {
        int alpha, beta, score;
        const char* score_text;
    };
    const Case cases[] = {
        {-10, 10, 5, "cp 5"},
        {-10, 10, -10, "cp -10 upperbound"},
        {-10, 10, -50, "cp -50 upperbound"},
        {-10, 10, 10, "cp 10 lowerbound"},
        {-10, 10, 31000, "mate 880 lowerbound"},
        {-10, 10, -32759, "mate -1 upperbound"},
    };
    setPosition(StartFen);
    search::rootState.rootBestMove = textToMove("d2d4");
    for (const Case& c : cases) {
        clearRecordsAboveRoot();
        const auto lines = printedBy([&] { report::line(12, c.alpha, c.beta, c.score); });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("info depth 12 seldepth 0 score " + std::string(c.score_text) + " nodes 123456 nps ", 0),
                  0u)
            << lines[0];
    }
}

TEST_F(Reports, SelectiveDepthCountsTheUnbrokenRunOfEvaluatedRecords) {
    struct Case {
        const char* name;
        int filledUpTo;  // records 1..filledUpTo have attack sets
        int gapAt;       // a record left empty inside that run; 0 = none
        int expected;
    };
    const Case cases[] = {
        {"none", 0, 0, 0},
        {"five", 5, 0, 5},
        {"stops at the first empty record", 9, 6, 5},
        {"empty record 1", 9, 1, 0},
        {"capped below the stack's top", StackSize - 1, 0, MaxSearchPly},
    };
    setPosition(StartFen);
    search::rootState.rootBestMove = textToMove("g1f3");
    for (const Case& c : cases) {
        clearRecordsAboveRoot();
        for (int i = 1; i <= c.filledUpTo; i++) positionStack[i].attacks[White] = 1;
        if (c.gapAt) positionStack[c.gapAt].attacks[White] = 0;
        const auto lines = printedBy([] { report::line(4, -100, 100, 0); });
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].rfind("info depth 4 seldepth " + std::to_string(c.expected) + " score cp 0 nodes", 0), 0u)
            << c.name << ": " << lines[0];
    }
}

TEST_F(Reports, FirstMoveOfTheLine) {
    setPosition(StartFen);
    storeLine({"e2e4", "e7e5", "g1f3"});
    struct Case {
        const char* name;
        const char* best;       // rootBestMove; "" = none
        const char* firstRoot;  // the first root-list entry; "" = none
        const char* pv;         // "" = no line printed
    };
    const Case cases[] = {
        {"the best move, followed through the table", "e2e4", "d2d4", "e2e4 e7e5 g1f3"},
        {"the best move even where the table knows another", "c2c4", "d2d4", "c2c4"},
        {"the first root move without a best one", "", "e2e4", "e2e4 e7e5 g1f3"},
        {"neither", "", "", ""},
    };
    for (const Case& c : cases) {
        clearRecordsAboveRoot();
        search::rootState.rootBestMove = *c.best ? textToMove(c.best) : 0;
        search::rootList.entries[0].move = *c.firstRoot ? textToMove(c.firstRoot) : 0;
        const auto lines = printedBy([] { report::line(5, -100, 100, 20); });
        if (!*c.pv) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(withoutNps(lines[0]),
                  "info depth 5 seldepth 0 score cp 20 nodes 123456 nps * pv " + std::string(c.pv))
            << c.name;
    }
}

TEST_F(Reports, LineFollowsThePvHashAndStopsAtAStaleMove) {
    struct Case {
        const char* name;
        const char* stale;  // stored after 1.e4 e5 2.Nf3
        const char* pv;
    };
    const Case cases[] = {
        {"a move from an empty square", "a6a5", "e2e4 e7e5 g1f3"},
        {"a move of the side not to move", "d2d4", "e2e4 e7e5 g1f3"},
        {"a bishop through its own pawn", "c8a6", "e2e4 e7e5 g1f3"},
        {"a legal move is followed", "b8c6", "e2e4 e7e5 g1f3 b8c6"},
    };
    for (const Case& c : cases) {
        search::clearHashTables();
        setPosition(StartFen);
        clearRecordsAboveRoot();
        storeLine({"e2e4", "e7e5", "g1f3"}, Table::PvHash);
        storeAfter({"e2e4", "e7e5", "g1f3"}, textToMove(c.stale));
        search::rootState.rootBestMove = textToMove("e2e4");
        const auto lines = printedBy([] { report::line(6, -100, 100, 0); });
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(withoutNps(lines[0]), "info depth 6 seldepth 0 score cp 0 nodes 123456 nps * pv " + std::string(c.pv))
            << c.name;
    }
}

TEST_F(Reports, LineEndsWithTheMoveThatRepeats) {
    // The rook and the black king go round a cycle the table holds, so only
    // the repetition test ends the line. A repetition counts from four
    // plies back and only within the reversible plies before the position.
    struct Case {
        const char* name;
        std::vector<std::string> gameBefore;  // played on the root first
        std::vector<std::string> cycle;
        const char* pv;
    };
    const Case cases[] = {
        // The draw rule's own bounds: four plies back, within the
        // reversible plies, is the set-up position, so the repeating move ends it.
        {"four-ply cycle from a fresh position", {}, {"a1a2", "e8d8", "a2a1", "d8e8"}, "a1a2 e8d8 a2a1 d8e8"},
        // With reversible plies of the game before the root, the root
        // position itself repeats after four plies.
        {"four-ply cycle after four reversible plies of the game",
         {"e1f1", "e8f8", "f1e1", "f8e8"},
         {"a1a2", "e8d8", "a2a1", "d8e8"},
         "a1a2 e8d8 a2a1 d8e8"},
        // Back at the set-up position after six plies: six plies back is
        // still within the reversible stretch.
        {"six-ply cycle from a fresh position",
         {},
         {"a1a2", "e8d8", "a2a3", "d8d7", "a3a1", "d7e8"},
         "a1a2 e8d8 a2a3 d8d7 a3a1 d7e8"},
    };
    for (const Case& c : cases) {
        search::clearHashTables();
        setPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
        for (const std::string& m : c.gameBefore) playOnRoot(m);
        clearRecordsAboveRoot();
        storeLine(c.cycle);
        search::rootState.rootBestMove = textToMove("a1a2");
        const auto lines = printedBy([] { report::line(8, -1000, 1000, 400); });
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(withoutNps(lines[0]), "info depth 8 seldepth 0 score cp 400 nodes 123456 nps * pv " + std::string(c.pv))
            << c.name;
    }
}

// A line of distinct positions with two kings and two rooks: at each ply the
// first legal move that neither captures nor checks and reaches a position
// not seen before. Without checks there is no mate, and a side with a rook
// always has a move.
std::vector<Move> longCycleFreeLine(int plies) {
    setPosition("4k2r/8/8/8/8/8/8/R3K3 w - - 0 1");
    std::vector<Key> seen = {current->key};
    std::vector<Move> line;
    while (int(line.size()) < plies) {
        eval::evaluate();
        Move moves[MaxLegalMoves];
        const int count = legalMovesForTurn(moves);
        Move chosen = 0;
        for (int i = 0; i < count && !chosen; i++) {
            const Move m = moves[i];
            if (placement.squares[moveTo(m)]) continue;
            if (current->turn == White ? givesCheck<White>(m) : givesCheck<Black>(m)) continue;
            makeMoveForTurn(m);
            bool fresh = true;
            for (Key k : seen) fresh &= k != current->key;
            unmakeMoveForTurn(m);
            if (fresh) chosen = m;
        }
        if (!chosen) break;
        search::ttStoreLower(chosen, 0, 10);
        makeMoveForTurn(chosen);
        seen.push_back(current->key);
        line.push_back(chosen);
    }
    for (auto it = line.rbegin(); it != line.rend(); ++it) unmakeMoveForTurn(*it);
    return line;
}

TEST_F(Reports, SixtyFourMovesAtMost) {
    const std::vector<Move> moves = longCycleFreeLine(70);
    ASSERT_EQ(moves.size(), 70u);
    clearRecordsAboveRoot();
    search::rootState.rootBestMove = moves[0];
    auto lines = printedBy([] { report::line(20, -1000, 1000, 500); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(withoutNps(lines[0]), "info depth 20 seldepth 0 score cp 500 nodes 123456 nps * pv " + joined(moves, 64));

    search::multiPvList[0] = multiPvEntry(moves[0], 500);
    lines = printedBy([] { report::multiPv(20, 0); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(withoutNps(lines[0]), "info multipv 1 depth 20 score cp 500 nodes 123456 nps * pv " + joined(moves, 64));
}

TEST_F(Reports, EveryReportLeavesThePositionAsItFoundIt) {
    const std::vector<Move> moves = longCycleFreeLine(70);
    // A game before the root, so that the history is not empty.
    playOnRoot(textOf(moves[0]));
    playOnRoot(textOf(moves[1]));
    search::rootState.rootBestMove = moves[2];
    search::multiPvList[0] = multiPvEntry(moves[2], 10);
    search::control.multiPv = 2;

    const BoardState board = placement;
    const PositionState root = positionStack[0];
    const int top = historyTop;
    std::vector<Key> history(keyHistory, keyHistory + top + 1);
    const std::uint64_t nodes = nodeCount;

    struct Case {
        const char* name;
        void (*call)();
    };
    const Case cases[] = {
        {"line", [] { report::line(9, -100, 100, 0); }},
        {"multiPv", [] { report::multiPv(9, 0); }},
        {"answer", [] { report::answer(); }},
    };
    for (const Case& c : cases) {
        const auto lines = printedBy(c.call);
        EXPECT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(std::memcmp(&board, &placement, sizeof board), 0) << c.name;
        EXPECT_EQ(current, positionStack) << c.name;
        EXPECT_EQ(historyTop, top) << c.name;
        EXPECT_EQ(std::vector<Key>(keyHistory, keyHistory + top + 1), history) << c.name;
        EXPECT_EQ(positionStack[0].key, root.key) << c.name;
        EXPECT_EQ(positionStack[0].reversiblePlies, root.reversiblePlies) << c.name;
        // Making the line's moves is no search work.
        EXPECT_EQ(nodeCount, nodes) << c.name;
    }
}

TEST_F(Reports, MultiPvLines) {
    setPosition(StartFen);
    storeLine({"e2e4", "e7e5", "g1f3"});
    storeLine({"d2d4", "d7d5"});
    const std::uint32_t entries[] = {
        multiPvEntry(textToMove("e2e4"), 30),
        multiPvEntry(textToMove("d2d4"), 25),
        multiPvEntry(textToMove("c2c4"), -5),
        multiPvEntry(textToMove("g1f3"), 31000),
    };
    const std::string pvs[] = {"e2e4 e7e5 g1f3", "d2d4 d7d5", "c2c4", "g1f3"};
    const std::string scores[] = {"cp 30", "cp 25", "cp -5", "mate 880"};
    struct Case {
        const char* name;
        int shown;    // the MultiPV option
        int entries;  // filled entries of the list
        int current;  // the entry being searched
        std::vector<int> depths;
    };
    const Case cases[] = {
        // Only the lines searched at this depth: the later ones wait for it.
        {"entries after the current one are not shown yet", 3, 4, 0, {9}},
        {"up to the current one", 3, 4, 1, {9, 9}},
        {"every shown line searched", 3, 4, 3, {9, 9, 9}},
        {"an empty entry ends the list", 4, 2, 5, {9, 9}},
        {"one line", 1, 4, 0, {9}},
    };
    for (const Case& c : cases) {
        std::memset(search::multiPvList, 0, sizeof search::multiPvList);
        for (int i = 0; i < c.entries; i++) search::multiPvList[i] = entries[i];
        search::control.multiPv = c.shown;
        const auto lines = withoutNps(printedBy([&] { report::multiPv(9, c.current); }));
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.depths.size(); i++)
            expected.push_back("info multipv " + std::to_string(i + 1) + " depth " + std::to_string(c.depths[i]) +
                               " score " + scores[i] + " nodes 123456 nps * pv " + pvs[i]);
        EXPECT_EQ(lines, expected) << c.name;
    }
}

TEST_F(Reports, FinalLines) {
    struct Case {
        const char* name;
        const char* best;   // "" = none
        const char* reply;  // stored after the best move; "" = none
        int score;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"with the expected reply", "e2e4", "c7c5", 35,
         {"info depth 0 nodes 123456 score cp 35", "bestmove e2e4 ponder c7c5"}},
        {"no reply in the tables", "e2e4", "", -12, {"info depth 0 nodes 123456 score cp -12", "bestmove e2e4"}},
        {"a stale reply is no reply", "e2e4", "e2e4", 0, {"info depth 0 nodes 123456 score cp 0", "bestmove e2e4"}},
        {"a mate score reads as a mate", "d2d4", "d7d5", 31000,
         {"info depth 0 nodes 123456 score mate 880", "bestmove d2d4 ponder d7d5"}},
        {"being mated reads as a negative mate", "d2d4", "", -32757,
         {"info depth 0 nodes 123456 score mate -2", "bestmove d2d4"}},
        // No legal move on the board: the interface still gets its answer.
        {"no best move", "", "", 7, {"bestmove 0000"}},
    };
    for (const Case& c : cases) {
        search::clearHashTables();
        setPosition(StartFen);
        if (*c.reply) {
            const Move best = textToMove(c.best);
            makeMoveForTurn(best);
            search::pvHashStore(textToMove(c.reply), 0, 40, 0, 0);
            unmakeMoveForTurn(best);
        }
        search::rootState.rootBestMove = *c.best ? textToMove(c.best) : 0;
        search::rootState.rootBestScore = c.score;
        EXPECT_EQ(withoutNps(printedBy([] { report::answer(); })), c.expected) << c.name;
    }
    // After a search the current record may still point above the root,
    // where the search was left; the board is the root's.
    search::clearHashTables();
    setPosition(StartFen);
    storeLine({"e2e4", "c7c5"});
    search::rootState.rootBestMove = textToMove("e2e4");
    search::rootState.rootBestScore = 3;
    current = positionStack + 7;
    EXPECT_EQ(withoutNps(printedBy([] { report::answer(); })),
              (std::vector<std::string>{"info depth 0 nodes 123456 score cp 3", "bestmove e2e4 ponder c7c5"}));
    EXPECT_EQ(current, positionStack);
}

TEST_F(Reports, DepthAndQueuedCurrentMove) {
    setPosition(StartFen);
    std::strcpy(shell::engine.pendingInfo, "info currmove a2a3 currmovenumber 17 and more text");
    EXPECT_TRUE(printedBy([] { report::queueCurrmove(textToMove("g1f3"), 3); }).empty());
    EXPECT_STREQ(shell::engine.pendingInfo, "info currmove g1f3 currmovenumber 3");

    EXPECT_EQ(printedBy([] { report::depth(7, false); }), std::vector<std::string>{"info depth 7"});
    EXPECT_EQ(printedBy([] { report::depth(8, true); }), std::vector<std::string>{"info depth 8"});
}

TEST_F(Reports, NothingButAForcedDepthWhileReportsAreOff) {
    setPosition(StartFen);
    storeLine({"e2e4", "e7e5"});
    search::rootState.rootBestMove = textToMove("e2e4");
    search::rootState.rootBestScore = 10;
    search::multiPvList[0] = multiPvEntry(textToMove("e2e4"), 10);
    shell::engine.reportsOn = false;
    std::strcpy(shell::engine.pendingInfo, "info currmove e2e4 currmovenumber 1");

    const auto lines = printedBy([] {
        report::line(5, -100, 100, 10);
        report::multiPv(5, 0);
        report::answer();
        search::rootState.rootBestMove = 0;
        report::answer();
        report::queueCurrmove(textToMove("d2d4"), 2);
        report::depth(5, false);
    });
    EXPECT_TRUE(lines.empty());
    EXPECT_STREQ(shell::engine.pendingInfo, "info currmove e2e4 currmovenumber 1");

    EXPECT_EQ(printedBy([] { report::depth(5, true); }), std::vector<std::string>{"info depth 5"});
}

TEST_F(Reports, NodesPerSecondFromTheSearchClock) {
    setPosition(StartFen);
    search::rootState.rootBestMove = textToMove("e2e4");
    const long long nodes = 4000000000LL;
    search::nodeTotal->store(std::uint64_t(nodes));
    // Started well before; near the clock's start this start wraps.
    search::timing.start = platform::tickMs() - 5000;
    const std::uint32_t before = platform::tickMs() - search::timing.start;
    const auto lines = printedBy([] { report::line(1, -100, 100, 0); });
    const std::uint32_t after = platform::tickMs() - search::timing.start;
    ASSERT_EQ(lines.size(), 1u);
    long long nps = -1;
    ASSERT_EQ(std::sscanf(lines[0].c_str() + lines[0].find(" nps "), " nps %lld", &nps), 1) << lines[0];
    EXPECT_LE(nps, nodes * 1000 / before);
    EXPECT_GE(nps, nodes * 1000 / after);
    EXPECT_NE(lines[0].find(" nodes 4000000000 nps "), std::string::npos) << lines[0];
}

// The time since "go" in every line that gives it is in milliseconds: a
// search started five seconds ago says about 5000, not 5.
TEST_F(Reports, TimeIsInMillisecondsOfTheSearchClock) {
    setPosition(StartFen);
    search::rootState.rootBestMove = textToMove("e2e4");
    search::multiPvList[0] = multiPvEntry(textToMove("e2e4"), 20);
    struct Case {
        const char* name;
        void (*report)();
    } cases[] = {
        {"score line", [] { report::line(5, -100, 100, 20); }},
        {"multipv line", [] { report::multiPv(5, 0); }},
        {"the answer's line", [] { report::answer(); }},
    };
    for (const Case& c : cases) {
        search::timing.start = platform::tickMs() - 5000;
        const std::uint32_t before = platform::tickMs() - search::timing.start;
        clearRecordsAboveRoot();
        const auto lines = printedBy(c.report);
        const std::uint32_t after = platform::tickMs() - search::timing.start;
        ASSERT_FALSE(lines.empty()) << c.name;
        const std::size_t at = lines[0].find(" time ");
        ASSERT_NE(at, std::string::npos) << c.name << ": " << lines[0];
        long long ms = -1;
        ASSERT_EQ(std::sscanf(lines[0].c_str() + at, " time %lld", &ms), 1) << lines[0];
        EXPECT_GE(ms, before) << c.name << ": " << lines[0];
        EXPECT_LE(ms, after) << c.name << ": " << lines[0];
    }
}

}  // namespace
