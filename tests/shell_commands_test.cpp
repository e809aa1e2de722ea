// Option and "go" parsing, called the way the command loop calls them.
#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/tt_location.h"
#include "search/limits.h"
#include "search/search_control.h"
#include "search/tt.h"
#include "shell/engine_state.h"
#include "shell/uci.h"
#include "tests/test_support.h"

using shell::engine;

namespace {

// The options each test sets, and the tables a "Hash" maps, go back to
// what the test found.
class ShellCommands : public ::testing::Test {
protected:
    // The mapped mask is read before the test sends its first option, so TearDown can tell whether
    // a "Hash" line mapped other tables. Count and mask are set after newGame, so each test starts
    // from the default size whatever the one before it left.
    void SetUp() override {
        testing_support::initEngineTables();
        foundMappedMask = board::ttMappedMask;
        shell::newGame(true);
        search::ttCount = search::DefaultTtCount;
        // The mask is always the count less 4, the relation the Hash test checks after each option
        // line.
        search::ttMask = search::DefaultTtCount - 4;
        search::control.searching = false;
    }

    void TearDown() override {
        // An equal mask means the mapped size is the one SetUp found, so there is nothing to undo.
        if (board::ttMappedMask == foundMappedMask) return;
        if (foundMappedMask == 0) {
            search::releasePrivateTables();
        } else {
            // setTableSize takes an entry count, so the 4 taken off for the mask is added back: a
            // found mask of 65532 gives 65536 entries.
            search::setTableSize(foundMappedMask + 4);
            search::createHashTables();
        }
    }

    // A fixture member is constructed before SetUp and destroyed after TearDown, so the kept state
    // spans both.
    testing_support::KeptEngineState kept;
    std::uint32_t foundMappedMask = 0;
};

}  // namespace

// The cases run in order on one engine state, and the order matters: "abc" expects the 128 set by
// the line before it, and the last two expect the 2 before them. "16MB" is refused whole, not read
// as 16.
TEST_F(ShellCommands, HashSizeIsClampedAndRoundedDown) {
    // A value that is not a number keeps the size before it.
    struct Case {
        const char* line;
        // Expected size after the line, at 65536 entries per unit: 100 rounds down to 64, so the
        // count is 4194304 and the mask 4194300.
        std::uint32_t mib;
    } cases[] = {
        {"setoption name Hash value 100", 64},  {"setoption name Hash value 3000", 1024},
        {"setoption name Hash value 1", 1},     {"setoption name Hash value 0", 1},
        {"setoption name Hash value 129", 128}, {"setoption name Hash value abc", 128},
        {"setoption name Hash value -5", 1},    {"setoption name Hash value 2", 2},
        {"setoption name Hash", 2},             {"setoption name Hash value 16MB", 2},
    };
    for (const auto& c : cases) {
        shell::setoptionCommand(c.line);
        EXPECT_EQ(search::ttCount, c.mib * 65536) << c.line;
        EXPECT_EQ(search::ttMask, c.mib * 65536 - 4) << c.line;
    }
}

TEST_F(ShellCommands, UnchangedHashSizeDoesNotRestart) {
    // A position other than the start serves as the marker: it survives only if the option does
    // not set up a new game.
    testing_support::setPosition("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    shell::setoptionCommand("setoption name Hash value 64");
    EXPECT_EQ(board::exportFen(), "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    shell::setoptionCommand("setoption name Hash value 32");
    EXPECT_EQ(board::exportFen(), board::StartFen);  // the restart sets up a new game
}

TEST_F(ShellCommands, OtherOptions) {
    // False, then true: whatever the option held before, one of the two lines has to change it.
    shell::setoptionCommand("setoption name PV Hash value false");
    EXPECT_FALSE(search::options.usePvHash);
    EXPECT_EQ(search::ttCount, search::DefaultTtCount);  // "Hash" after "PV" is the name's second word
    shell::setoptionCommand("setoption name PV Hash value true");
    EXPECT_TRUE(search::options.usePvHash);

    shell::setoptionCommand("setoption name Ponder value true");
    EXPECT_TRUE(search::options.ponderOption);
    shell::setoptionCommand("setoption name Ponder value false");
    EXPECT_FALSE(search::options.ponderOption);
    shell::setoptionCommand("setoption name CPUTime value true");
    EXPECT_TRUE(search::options.cpuTimeOption);

    // MultiPV ends a running search.
    search::control.stopRequested = false;
    // No search runs here; the flag alone stands in for one. stopRequested is cleared first, so
    // the check below passes only if the command sets it.
    search::control.searching = true;
    shell::setoptionCommand("setoption name MultiPV value 3");
    search::control.searching = false;
    EXPECT_EQ(search::options.multiPv, 3);
    EXPECT_TRUE(search::control.stopRequested);

    // The count is put back through the same option, which also shows that a value between the
    // bounds 1 and 16 is taken as it is.
    const int before = engine.processCount;
    shell::setoptionCommand("setoption name Threads value 20");
    EXPECT_EQ(engine.processCount, 16);
    shell::setoptionCommand("setoption name Threads value 0");
    EXPECT_EQ(engine.processCount, 1);
    shell::setoptionCommand(("setoption name Threads value " + std::to_string(before)).c_str());
    EXPECT_EQ(engine.processCount, before);
    shell::setoptionCommand("setoption name MultiPV value 1");
}

TEST_F(ShellCommands, GoTokens) {
    search::SearchRequest r = shell::readGoTokens("go wtime 1000 btime 2000 winc 10 binc 20 movestogo 30");
    EXPECT_FALSE(r.infinite);
    EXPECT_EQ(r.limits.whiteTime, 1000);
    EXPECT_EQ(r.limits.blackTime, 2000);
    EXPECT_EQ(r.limits.whiteIncrement, 10);
    EXPECT_EQ(r.limits.blackIncrement, 20);
    EXPECT_EQ(r.limits.movesToGo, 30);
    EXPECT_EQ(r.limits.maxDepth, search::DefaultMaxDepth);

    // Every limit given applies, in any order: a clock with a depth is
    // still a clock.
    for (const char* line : {"go depth 5 wtime 1000", "go wtime 1000 depth 5", "go movetime 500 depth 5",
                             "go depth 5 movetime 500"}) {
        r = shell::readGoTokens(line);
        EXPECT_FALSE(r.infinite) << line;
        // maxDepth is not the bare token: "depth 5" gives 12 in each of the four orders.
        EXPECT_EQ(r.limits.maxDepth, 12) << line;
    }
    // "infinite" holds the clock off wherever it stands.
    for (const char* line : {"go infinite wtime 1000", "go wtime 1000 infinite"}) {
        r = shell::readGoTokens(line);
        EXPECT_TRUE(r.infinite) << line;
        EXPECT_TRUE(r.limits.infinite) << line;
    }
    r = shell::readGoTokens("go");
    EXPECT_TRUE(r.infinite);
    // The line parsed just before gave wtime 1000, so a zero here shows that limits do not carry
    // over from one call to the next.
    EXPECT_EQ(r.limits.whiteTime, 0);
    // "ponder" makes the request infinite despite the move time, yet the fixed time is still
    // recorded.
    r = shell::readGoTokens("go movetime 500 ponder");
    EXPECT_TRUE(r.infinite);
    EXPECT_TRUE(r.limits.ponder);
    EXPECT_TRUE(r.limits.fixedTime);

    // The token that ends a searchmoves list is the next limit.
    r = shell::readGoTokens("go searchmoves e2e4 d2d4 binc 100");
    EXPECT_EQ(r.limits.searchMoveCount, 2);
    EXPECT_EQ(r.limits.blackIncrement, 100);
    // An increment alone, with no clock time, is enough to make the search finite.
    EXPECT_FALSE(r.infinite);
    r = shell::readGoTokens("go mate 3 searchmoves e2e4 movetime 300");
    EXPECT_EQ(r.limits.mate, 3);
    EXPECT_EQ(r.limits.searchMoveCount, 1);
    EXPECT_EQ(r.limits.moveTime, 300);
}
