// The clock's arithmetic and rules, as functions of given clocks and
// elapsed times: the limits of "go", the stop rule between iterations, the
// instant answer, "ponderhit" and "stop", and the own clock of "CPUTime".
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "board/fen.h"
#include "platform/clock.h"
#include "search/limits.h"
#include "search/root_state.h"
#include "search/search_control.h"
#include "search/search_run.h"
#include "search/time_manager.h"
#include "search/tt.h"
#include "shell/engine_state.h"
#include "shell/uci.h"
#include "tests/test_support.h"

namespace {

// Table-driven tests that put chosen values into the search's global limits, control, root state
// and timing, call one clock function and compare the exact milliseconds or decision that comes
// back. Most tests parse a "go" line into the limits and let computeLimits turn them, together
// with the side to move and the options, into a hard and a soft limit. Others write those two
// limits directly and ask the stop rule, the instant answer or "ponderhit" for a verdict. Because
// all of this is shared global state, the fixture saves it, starts every test from cleared values
// and puts it back. Rows usually come in pairs on either side of a threshold, so a changed
// comparison or rounding shows up.
constexpr const char* BlackToMove = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

// Every global the clock reads or writes, saved and put back around each test.
class TimeManager : public ::testing::Test {
protected:
    // Saving has to come before the assignments further down, which overwrite the same globals. A
    // new global that a test changes needs a line here and one in TearDown, unless the kept member
    // covers it.
    void SetUp() override {
        testing_support::initEngineTables();
        savedFen = board::exportFen();
        savedLimits = search::goLimits;
        savedControl = search::control;
        savedRoot = search::rootState;
        savedRootCount = search::rootList.count;
        savedSoft = search::timing.softLimit;
        savedHard = search::timing.hardLimit;
        savedStart = search::timing.start;
        savedOwnClock = search::timing.ownClock;
        savedOwnIncrement = search::timing.ownIncrement;
        savedReportsOn = shell::engine.reportsOn;
        // The rules without a margin for lag, unless a test sets one.
        savedOverhead = search::options.moveOverhead;
        // The expected values in the rows are exact, so any overhead left over from elsewhere
        // would shift them: with 10 ms, "go wtime 60000" gives a hard limit of 19570 instead of
        // 19666.
        search::options.moveOverhead = 0;

        search::goLimits = search::GoLimits{};
        search::control = search::SearchControl{};
        search::rootState = search::RootState{};
        // Two root moves stand for a real choice. With a single one "ponderhit" stops the search
        // at once, as a row of PonderhitAndStop shows.
        search::rootList.count = 2;
        // Leaves both limits at 0 and the own clock at OwnClockUnset, so the first computeLimits
        // of a test sets the own clock afresh.
        search::resetClock();
        shell::engine.reportsOn = true;
    }

    void TearDown() override {
        // A process that set no position yet holds an empty board: the
        // start position stands in for it.
        const char* error = nullptr;
        // The saved FEN is tried directly and not through setPosition, because a refusal is
        // expected here and must not fail the test that just ended.
        if (!board::setupFromFen(savedFen.c_str(), &error))
            testing_support::setPosition(board::StartFen);
        search::options.moveOverhead = savedOverhead;
        search::goLimits = savedLimits;
        search::control = savedControl;
        search::rootState = savedRoot;
        search::rootList.count = savedRootCount;
        search::timing.softLimit = savedSoft;
        search::timing.hardLimit = savedHard;
        search::timing.start = savedStart;
        search::timing.ownClock = savedOwnClock;
        search::timing.ownIncrement = savedOwnIncrement;
        shell::engine.reportsOn = savedReportsOn;
    }

    std::string savedFen;
    search::GoLimits savedLimits;
    search::SearchControl savedControl;
    search::RootState savedRoot;
    int savedRootCount = 0;
    int savedSoft = 0, savedHard = 0;
    std::uint32_t savedStart = 0;
    int savedOwnClock = 0, savedOwnIncrement = 0;
    bool savedReportsOn = true;
    int savedOverhead = 10;
    // Built with the fixture, before SetUp runs, and destroyed after TearDown, so it holds the
    // state from before any change. It brings back options such as ponderOption and cpuTimeOption,
    // which have no saved field of their own.
    testing_support::KeptEngineState kept;  // the options the rows set
};

// Standard output goes to a temporary file while one of these lives.
class CapturedOutput {
public:
    // Works on the descriptor, not on the stdio stream: descriptor 1 is duplicated for later and
    // then pointed at the temporary file. The flush comes first so that text already buffered goes
    // to the real output and not into the file.
    CapturedOutput() {
        std::fflush(stdout);
        file = std::tmpfile();
        savedStdout = dup(1);
        dup2(fileno(file), 1);
    }
    ~CapturedOutput() {
        restore();
        std::fclose(file);
    }

    // Puts standard output back before reading, so a failed expectation on the result prints where
    // it can be seen. After the call nothing more is caught.
    std::string text() {
        restore();
        std::string result;
        // The duplicated descriptor shares its file offset with the original, so after any write
        // the offset stands at the end of the file and reading has to start over from 0.
        lseek(fileno(file), 0, SEEK_SET);
        char chunk[4096];
        for (ssize_t n; (n = read(fileno(file), chunk, sizeof chunk)) > 0;)
            result.append(chunk, std::size_t(n));
        return result;
    }

private:
    // Runs from both text() and the destructor. The -1 marks the work as done, since a second dup2
    // would use a descriptor that is already closed and might by then belong to something else.
    void restore() {
        if (savedStdout < 0) return;
        dup2(savedStdout, 1);
        close(savedStdout);
        savedStdout = -1;
    }

    std::FILE* file;
    int savedStdout;
};

}  // namespace

// The clock less its reserve is the usable rest. Hard is a third of it; soft is an equal share for
// the planned moves plus the increment, never above the rest. For 60000 the rest is 59000, so hard
// is 19666 and soft 59000 / 29 = 2034. With 10000, an increment of 1000 and two moves to go, one
// move is planned: 9000 + 1000 is cut back to 9000.
TEST_F(TimeManager, LimitsOfGo) {
    // Moves to go plan for one move fewer, at least 1 and at most 29: 3 gives 59000 / 2 = 29500,
    // 29 gives 59000 / 28 = 2107, and 30 and 40 both give 2034. A fixed time overrides the clock
    // and the ponder bonus; its soft limit is 100 times the hard one and saturates at 0x7FFFFFFF
    // where the product would overflow an int.
    struct Case {
        const char* go;
        bool blackToMove, ponder;
        int hard, soft;
    } cases[] = {
        {"go wtime 60000", false, false, 19666, 2034},
        {"go wtime 1500", false, false, 250, 25},  // short clocks keep half
        {"go wtime 2001", false, false, 333, 34},
        {"go wtime 3000", false, false, 666, 68},  // longer ones keep 1000
        {"go", false, false, 0, 0},
        {"go wtime 60000 winc 2000", false, false, 19666, 4034},
        {"go wtime 10000 winc 1000 movestogo 2", false, false, 3000, 9000},
        {"go wtime 60000 movestogo 1", false, false, 19666, 59000},
        {"go wtime 60000 movestogo 3", false, false, 19666, 29500},
        {"go wtime 60000 movestogo 29", false, false, 19666, 2107},
        {"go wtime 60000 movestogo 30", false, false, 19666, 2034},
        {"go wtime 60000 movestogo 40", false, false, 19666, 2034},
        {"go movetime 500", false, false, 500, 50000},
        {"go wtime 60000 movetime 500", false, true, 500, 50000},
        {"go movetime 1000000000", false, false, 1000000000, 0x7FFFFFFF},
        {"go wtime 1000000000 winc 1000000000", false, false, 333333000, 999999000},
        {"go wtime 60000", false, true, 19666, 2440},  // Ponder: 20 % longer
        {"go wtime 60000 btime 1500 winc 3000", true, false, 250, 25},
        {"go wtime 1500 btime 60000 binc 2000", true, false, 19666, 4034},
    };
    for (const auto& c : cases) {
        // The side to move picks whose clock and increment count, so the position must be set
        // before computeLimits. In the black rows White's 60000 and its increment of 3000 have no
        // effect.
        testing_support::setPosition(c.blackToMove ? BlackToMove : board::StartFen);
        search::goLimits = shell::readGoTokens(c.go).limits;
        search::options.ponderOption = c.ponder;
        // Each row must start without the limits and the own clock of the row before, since
        // computeLimits keeps an own clock that is already set.
        search::resetClock();
        search::computeLimits();
        const std::string context =
            std::string(c.go) + (c.blackToMove ? ", black" : "") + (c.ponder ? ", ponder" : "");
        EXPECT_EQ(search::timing.hardLimit, c.hard) << context;
        EXPECT_EQ(search::timing.softLimit, c.soft) << context;
    }
}

// Only the lag that the increment does not cover is charged to every planned move, but at least
// one move's lag comes off the rest. With increment 100 and overhead 100, hard is (9000 - 100) / 3
// = 2966 and soft is 9000 / 29 + 100 - 100 = 310. With overhead 200, 100 a move stays uncovered:
// 6100 / 3 = 2033 and 6100 / 29 = 210.
TEST_F(TimeManager, MoveOverheadComesOffEveryMove) {
    // Where the lag of all planned moves exceeds the rest, both limits fall to a quarter of a
    // share of what one lag leaves. For 3000 with overhead 500 the rest is 2000, one lag leaves
    // 1500, and 1500 / 116 = 12. If not even one lag fits, as with 300 and overhead 250, both
    // limits are 0.
    struct Case {
        const char* go;
        int overhead;
        int hard, soft;
    } cases[] = {
        {"go wtime 60000", 0, 19666, 2034},
        {"go wtime 60000", 10, 19570, 2024},      // 59000 - 29 * 10 = 58710 for 29 moves
        {"go wtime 10000 winc 100", 100, 2966, 310},  // the increments pay the lag: 9000 / 29
        {"go wtime 10000 winc 100", 200, 2033, 210},  // 9000 - 29 * 100 = 6100 for 29 moves
        {"go wtime 3000", 500, 12, 12},           // the plan cannot pay: 1500 / (4 * 29)
        {"go wtime 1500", 100, 5, 5},             // half kept: 650 / (4 * 29)
        {"go wtime 300 winc 100", 20, 43, 85},    // 150 kept, 130 after the lag
        {"go wtime 300 winc 100", 250, 0, 0},     // the lag eats what is left: answer at once
        {"go wtime 15", 5000, 0, 0},
        {"go wtime 10000 winc 1000 movestogo 2", 1000, 2666, 8000},  // one move planned
        {"go movetime 500", 5000, 500, 50000},  // a fixed time, a depth or a node count: unchanged
        {"go wtime 60000 movetime 500", 5000, 500, 50000},
        {"go depth 5", 5000, 0, 0},
        {"go nodes 1000", 5000, 0, 0},
    };
    testing_support::setPosition(board::StartFen);
    for (const auto& c : cases) {
        search::goLimits = shell::readGoTokens(c.go).limits;
        search::options.moveOverhead = c.overhead;
        search::resetClock();
        search::computeLimits();
        const std::string context = std::string(c.go) + ", overhead " + std::to_string(c.overhead);
        EXPECT_EQ(search::timing.hardLimit, c.hard) << context;
        EXPECT_EQ(search::timing.softLimit, c.soft) << context;
    }
}

// Over a grid of clocks: a move's limits plus its lag never pass what the
// clock holds beyond the reserve; the planned moves, each thinking its soft
// share and losing the lag, fit in the clock and their increments (or the
// share is a small part of the clock); and more lag never means more time.
TEST_F(TimeManager, MoveOverheadKeepsTheGuiClockPositive) {
    testing_support::setPosition(board::StartFen);
    const int clocks[] = {0, 50, 400, 1500, 2500, 5000, 10000, 60000, 600000};
    const int increments[] = {0, 10, 50, 100, 1000};
    const int movesToGo[] = {0, 1, 2, 5, 40};
    const int overheads[] = {0, 10, 50, 100, 200, 1000, 3000, 5000};
    for (int clock : clocks)
        for (int increment : increments)
            for (int mtg : movesToGo) {
                // Starts again for each clock, increment and moves-to-go, because limits are
                // compared only between overheads of the same "go". The overheads must stay in
                // ascending order for that comparison to mean anything.
                int lastHard = 0x7FFFFFFF, lastSoft = 0x7FFFFFFF;
                for (int overhead : overheads) {
                    const std::string go = "go wtime " + std::to_string(clock) + " winc " + std::to_string(increment) +
                                           (mtg ? " movestogo " + std::to_string(mtg) : std::string());
                    search::goLimits = shell::readGoTokens(go.c_str()).limits;
                    search::options.moveOverhead = overhead;
                    search::resetClock();
                    search::computeLimits();
                    const std::string context = go + ", overhead " + std::to_string(overhead);
                    // Held as 64-bit values so that the products with the number of moves in the
                    // checks below cannot overflow.
                    const long long hard = search::timing.hardLimit, soft = search::timing.softLimit;
                    // Repeats the reserve rule independently of the code under test. At exactly
                    // 2001 both branches give 1000, so the switch from half the clock to a flat
                    // 1000 makes no jump.
                    const long long reserve = clock > 2001 ? 1000 : clock / 2;
                    const long long rest = clock - reserve;
                    // The number of planned moves: 29 without moves to go, otherwise one fewer
                    // than given, kept within 1 and 29. The grid's 0, 1, 2, 5 and 40 give 29, 1,
                    // 1, 4 and 29.
                    const long long n = mtg == 0 ? 29 : mtg < 3 ? 1 : mtg - 1 <= 29 ? mtg - 1 : 29;
                    EXPECT_GE(hard, 0) << context;
                    EXPECT_GE(soft, 0) << context;
                    // A limit of 0 is exempt, since it is the answer when nothing is left: with a
                    // clock of 0 and an overhead of 10 the rest is 0, and even an instant move
                    // would not fit the bound.
                    if (hard > 0) {
                        EXPECT_LE(hard + overhead, rest) << context;
                    }
                    if (soft > 0) {
                        EXPECT_LE(soft + overhead, rest) << context;
                    }
                    // The second half admits the fallback for a plan that cannot pay its lag. For
                    // 3000 with overhead 500, 29 * (12 + 500) is far above the rest of 2000, yet 4
                    // * 29 * 12 = 1392 stays within it.
                    EXPECT_TRUE(n * (soft + overhead) <= rest + n * increment || 4 * n * soft <= rest) << context;
                    EXPECT_LE(hard, lastHard) << context;
                    EXPECT_LE(soft, lastSoft) << context;
                    lastHard = int(hard);
                    lastSoft = int(soft);
                }
            }
}

// An unset own clock is filled with a tenth of the interface's clock and increment, whether or not
// the option is on; one already set is left alone. The option only decides which clock the limits
// use. From 60000 and 1000 come 6000 and 100, so hard is 5000 / 3 = 1666 and soft is 5000 / 29 +
// 100 = 272. In the last row White has no increment, so Black's 30 must not leak into it.
TEST_F(TimeManager, OwnClockInTheLimits) {
    constexpr int Unset = search::OwnClockUnset;
    struct Case {
        const char* go;
        bool cpuTime;
        int clock, increment;  // before
        int hard, soft;
        int clockAfter, incrementAfter;
    } cases[] = {
        {"go wtime 60000 winc 1000", true, Unset, 0, 1666, 272, 6000, 100},
        {"go wtime 60000 winc 1000", true, 30000, 100, 9666, 1100, 30000, 100},
        {"go wtime 60000 winc 1000", false, Unset, 0, 19666, 3034, 6000, 100},
        {"go wtime 60000", false, 30000, 100, 19666, 2034, 30000, 100},
        {"go wtime 60000 btime 1500 binc 30", false, Unset, 0, 19666, 2034, 6000, 0},
    };
    testing_support::setPosition(board::StartFen);
    for (const auto& c : cases) {
        search::goLimits = shell::readGoTokens(c.go).limits;
        search::options.cpuTimeOption = c.cpuTime;
        // Set by hand for each row in place of resetClock, which would wipe the very clock whose
        // survival is tested.
        search::timing.ownClock = c.clock;
        search::timing.ownIncrement = c.increment;
        search::computeLimits();
        const std::string context =
            std::string(c.go) + " " + std::to_string(c.cpuTime) + " " + std::to_string(c.clock);
        EXPECT_EQ(search::timing.hardLimit, c.hard) << context;
        EXPECT_EQ(search::timing.softLimit, c.soft) << context;
        EXPECT_EQ(search::timing.ownClock, c.clockAfter) << context;
        EXPECT_EQ(search::timing.ownIncrement, c.incrementAfter) << context;
    }
}

// Joins the two halves that other tests check apart: limits computed from a "go" line go straight
// into the stop rule. Hard is 3000 in the first rows, so 1500 still goes on and 1501 stops.
TEST_F(TimeManager, ComputedLimitsAndTheHalfHardRule) {
    testing_support::setPosition(board::StartFen);
    struct Case {
        const char* go;
        int elapsed;
        bool stop;
    } cases[] = {
        {"go wtime 10000 winc 1000 movestogo 2", 1500, false},  // hard 3000
        {"go wtime 10000 winc 1000 movestogo 2", 1501, true},
        {"go movetime 500", 499, false},  // a fixed time searches up to its hard limit
    };
    for (const auto& c : cases) {
        search::goLimits = shell::readGoTokens(c.go).limits;
        search::computeLimits();
        // A score drop switches off the stops based on the soft limit but not the one at half the
        // hard limit.
        search::rootState.scoreDropFlag = true;  // only the half-hard rule can stop
        EXPECT_EQ(search::stopRuleSaysStop(c.elapsed), c.stop) << c.go << " at " << c.elapsed;
    }
}

// The rules apply in order. Past half the hard limit the search stops, unless the time is fixed. A
// score drop then keeps it going, past the soft limit too. Otherwise it stops past the full soft
// limit, or past 70 % without a new best move or a fail low. With noResearch also set the share is
// 60 %, at singular level 1 it is 30 %, and from level 2 on 20 %. Every bound is strict: 700 of
// 1000 goes on, 701 stops.
TEST_F(TimeManager, StopRule) {
    constexpr int Max = 0x7FFFFFFF;
    // Rows meant to go on also set flags that would stop them under a later rule, so they show
    // which rule wins: the score drop at 5000 carries noResearch and level 3, whose bound is only
    // 200. The two rows with Max need arithmetic wider than 32 bits, as 70 % of that soft limit is
    // about 1503 million, between the two elapsed times.
    struct Case {
        const char* name;
        int hard, soft;
        bool fixed, drop, newBest, failLow, noResearch;
        int singular;
        int elapsed;
        bool stop;
    } cases[] = {
        {"half hard", 2000, 100000, false, false, false, false, false, 0, 1000, false},
        {"half hard", 2000, 100000, false, false, false, false, false, 0, 1001, true},
        {"half hard beats a score drop", 2000, 100000, false, true, false, false, false, 0, 1001,
         true},
        {"no half hard with movetime", 2000, 100000, true, false, false, false, false, 0, 1001,
         false},
        {"score drop past soft", 100000, 1000, false, true, false, false, true, 3, 5000, false},
        {"soft", 100000, 1000, false, false, true, true, false, 0, 1000, false},
        {"soft", 100000, 1000, false, false, true, true, false, 0, 1001, true},
        {"new best past 70 %", 100000, 1000, false, false, true, false, true, 3, 1000, false},
        {"fail low past 70 %", 100000, 1000, false, false, false, true, true, 3, 1000, false},
        {"70 %", 100000, 1000, false, false, false, false, false, 0, 700, false},
        {"70 %", 100000, 1000, false, false, false, false, false, 0, 701, true},
        {"re-searched past 60 %", 100000, 1000, false, false, false, false, false, 3, 690, false},
        {"60 %", 100000, 1000, false, false, false, false, true, 0, 600, false},
        {"60 %", 100000, 1000, false, false, false, false, true, 0, 601, true},
        {"not singular past 30 %", 100000, 1000, false, false, false, false, true, 0, 590, false},
        {"30 %", 100000, 1000, false, false, false, false, true, 1, 300, false},
        {"30 %", 100000, 1000, false, false, false, false, true, 1, 301, true},
        {"singular once past 20 %", 100000, 1000, false, false, false, false, true, 1, 290, false},
        {"20 %", 100000, 1000, false, false, false, false, true, 2, 200, false},
        {"20 %", 100000, 1000, false, false, false, false, true, 2, 201, true},
        {"20 %, more singular", 100000, 1000, false, false, false, false, true, 5, 201, true},
        {"fixed time, no overflow", Max, Max, true, false, false, false, false, 0, 1000000000,
         false},
        {"fixed time, 70 % of a huge soft", Max, Max, true, false, false, false, false, 0,
         1600000000, true},
    };
    // Each row writes every input the rule reads here, so no flag carries over from the row
    // before. computeLimits is not called, as it would replace the limits just written.
    for (const auto& c : cases) {
        search::timing.hardLimit = c.hard;
        search::timing.softLimit = c.soft;
        search::goLimits.fixedTime = c.fixed;
        search::rootState.scoreDropFlag = c.drop;
        search::rootState.newBestFlag = c.newBest;
        search::rootState.failLowFlag = c.failLow;
        search::rootState.noResearchFlag = c.noResearch;
        search::rootState.singularLevel = c.singular;
        EXPECT_EQ(search::stopRuleSaysStop(c.elapsed), c.stop) << c.name << " at " << c.elapsed;
    }
}

// The last search's time, scaled down for a shallower entry, must reach the soft limit. Depth
// counts in half-plies, each costing a factor of sqrt 2: 17 against 20 gives 1000 / 2.83 = 353.
// Eight fewer is the most allowed, so nine fail even with a soft limit of 0. A deeper entry earns
// no bonus, and infinite mode never answers.
TEST_F(TimeManager, InstantAnswer) {
    // A singular move needs less time: more than 20 ahead of singularValue a fifth of the soft
    // limit is enough, 11 to 20 ahead 30 %. Of 1001 that is 200 and 300. The singular search must
    // also be deep enough, with singularDepth at least half the depth and at most 12 below it: 10
    // for depth 20, 28 for depth 40. Rows with singularDepth 0 therefore get no reduction despite
    // a lead of 50.
    struct Case {
        const char* name;
        int lastDepth, lastTime, soft;
        bool infinite;
        int depth, value, singularValue, singularDepth;
        bool answer;
    } cases[] = {
        {"same depth", 20, 1000, 1000, false, 20, 50, 0, 0, true},
        {"same depth, too fast", 20, 999, 1000, false, 20, 50, 0, 0, false},
        {"deeper counts as the last time", 20, 1000, 1000, false, 30, 50, 0, 0, true},
        {"one ply less halves", 20, 1000, 500, false, 18, 50, 0, 0, true},
        {"one ply less halves", 20, 1000, 501, false, 18, 50, 0, 0, false},
        {"half-ply less: sqrt 2", 20, 1000, 707, false, 19, 50, 0, 0, true},
        {"half-ply less: sqrt 2", 20, 1000, 708, false, 19, 50, 0, 0, false},
        {"3 half-plies less", 20, 1000, 353, false, 17, 50, 0, 0, true},
        {"3 half-plies less", 20, 1000, 354, false, 17, 50, 0, 0, false},
        {"8 half-plies less", 20, 1000, 62, false, 12, 50, 0, 0, true},
        {"8 half-plies less", 20, 1000, 63, false, 12, 50, 0, 0, false},
        {"9 half-plies less", 20, 1000, 0, false, 11, 50, 0, 0, false},
        {"negative time counts 0", 20, -5, 0, false, 20, 50, 0, 0, true},
        {"singular by 21: a fifth", 20, 200, 1001, false, 20, 50, 29, 10, true},
        {"singular by 21: a fifth", 20, 199, 1001, false, 20, 50, 29, 10, false},
        {"singular by 20: 30 %", 20, 300, 1001, false, 20, 50, 30, 10, true},
        {"singular by 20: 30 %", 20, 299, 1001, false, 20, 50, 30, 10, false},
        {"singular by 11: 30 %", 20, 300, 1001, false, 20, 50, 39, 10, true},
        {"singular by 10: full", 20, 300, 1001, false, 20, 50, 40, 10, false},
        {"singular too shallow", 20, 300, 1001, false, 20, 50, 0, 9, false},
        {"deep: 12 below suffices", 40, 200, 1000, false, 40, 50, 0, 28, true},
        {"deep: 13 below does not", 40, 200, 1000, false, 40, 50, 0, 27, false},
        {"shallow: half the depth", 6, 200, 1000, false, 6, 50, 0, 3, true},
        {"shallow: half the depth", 6, 200, 1000, false, 6, 50, 0, 2, false},
        {"after an instant answer", 128, 0, 0, false, 100, 50, 0, 0, false},
        {"after an instant answer", 128, 100000, 0, false, 119, 50, 0, 0, false},
        {"infinite", 20, 1000, 0, true, 20, 50, 0, 0, false},
        {"infinite, deeper", 20, 1000, 0, true, 30, 50, 0, 0, false},
    };
    for (const auto& c : cases) {
        search::rootState.lastDepth = c.lastDepth;
        search::rootState.lastTime = c.lastTime;
        search::timing.softLimit = c.soft;
        search::control.infiniteMode = c.infinite;
        // Starts from a zeroed entry so that the fields a row does not set are the same in every
        // case.
        search::PvTtEntry entry{};
        entry.depth = std::uint8_t(c.depth);
        entry.value = std::int16_t(c.value);
        entry.singularValue = std::int16_t(c.singularValue);
        entry.singularDepth = std::uint8_t(c.singularDepth);
        EXPECT_EQ(search::instantAnswer(entry), c.answer)
            << c.name << ": depth " << c.depth << " time " << c.lastTime << " soft " << c.soft;
    }
}

// What "ponderhit" and "stop" decide for a running search; the answers
// they print for a held move are session tests (UciHeldMove).
TEST_F(TimeManager, PonderhitAndStop) {
    struct Case {
        const char* name;
        bool ponderhit;  // else "stop"
        int rootMoves, lastTime, hard, soft;
        bool fixed;
        bool stop;
    } cases[] = {
        {"ponderhit, search goes on", true, 2, 100, 100000, 1000, false, false},
        {"ponderhit, one root move", true, 1, 0, 100000, 1000, false, true},
        {"ponderhit past the hard limit", true, 2, 501, 500, 50000, true, true},
        {"ponderhit at the hard limit", true, 2, 500, 500, 50000, true, false},
        {"ponderhit, stop rule", true, 2, 701, 100000, 1000, false, true},
        {"ponderhit, stop rule not yet", true, 2, 700, 100000, 1000, false, false},
        {"stop, running search", false, 2, 0, 100000, 1000, false, true},
    };
    for (const auto& c : cases) {
        // Each case begins as a running search without a time limit, with no stop asked for yet,
        // so both flags checked below show what the one command did.
        search::control.infiniteMode = true;
        search::control.stopRequested = false;
        search::control.searching = true;
        search::rootState = search::RootState{};
        search::rootState.lastTime = c.lastTime;
        search::rootList.count = c.rootMoves;
        search::timing.hardLimit = c.hard;
        search::timing.softLimit = c.soft;
        search::goLimits.fixedTime = c.fixed;
        search::timing.ownClock = 5000;
        search::timing.ownIncrement = 100;
        // A start of now keeps the real elapsed time near 0, leaving lastTime as the only thing in
        // a row that can exceed a limit.
        search::timing.start = platform::tickMs();

        CapturedOutput output;
        if (c.ponderhit)
            search::ponderhit();
        else
            search::stop();
        // Read before the expectations, because reading also puts standard output back and their
        // failure messages must not end up in the temporary file.
        const std::string text = output.text();
        // Cleared after every case; the loop at the end relies on no search running.
        search::control.searching = false;

        EXPECT_EQ(search::control.stopRequested, c.stop) << c.name;
        // "stop" ends the search; only "ponderhit" leaves a clock to it.
        EXPECT_EQ(search::control.infiniteMode, !c.ponderhit) << c.name;
        // A running search answers at its own end, not here.
        EXPECT_EQ(text, "") << c.name;
        // Neither command charges the own clock while a search is running.
        EXPECT_EQ(search::timing.ownClock, 5000) << c.name;
    }
    // Nothing running, nothing held: nothing to say.
    for (bool ponderhit : {true, false}) {
        CapturedOutput output;
        if (ponderhit)
            search::ponderhit();
        else
            search::stop();
        EXPECT_EQ(output.text(), "") << ponderhit;
    }
}

// The time used comes off first, the result is held at 0, and only then is the increment added. An
// overrun thus still earns the increment: 5000 - 5050 counts as 0 and becomes 100. The last row
// adds 100 to 0x1FFFFFFE and shows that the sum is not capped there.
TEST_F(TimeManager, OwnClock) {
    struct Case {
        int clock, increment, elapsed, after;
    } cases[] = {
        {5000, 100, 1000, 4100}, {5000, 100, 5000, 100}, {5000, 100, 5050, 100},
        {5000, 0, 6000, 0},      {100, 100, 0, 200},     {0x1FFFFFFE, 100, 0, 0x20000062},
    };
    for (const auto& c : cases) {
        search::timing.ownClock = c.clock;
        search::timing.ownIncrement = c.increment;
        search::updateOwnClock(c.elapsed);
        EXPECT_EQ(search::timing.ownClock, c.after) << c.clock << " " << c.increment << " " << c.elapsed;
        EXPECT_EQ(search::timing.ownIncrement, c.increment);
    }
}

// One game in sequence, each step building on the one before: the first "go" sets 6000, a move of
// 2000 leaves 6000 - 2000 + 100 = 4100, and the next limits come from that.
TEST_F(TimeManager, OwnClockOverAGame) {
    testing_support::setPosition(board::StartFen);
    search::options.cpuTimeOption = true;
    search::goLimits.whiteTime = 60000;
    search::goLimits.whiteIncrement = 1000;
    search::computeLimits();  // the first "go" sets the own clock
    EXPECT_EQ(search::timing.ownClock, 6000);
    EXPECT_EQ(search::timing.ownIncrement, 100);
    search::updateOwnClock(2000);
    EXPECT_EQ(search::timing.ownClock, 4100);

    search::goLimits.whiteTime = 30000;  // the interface's clock no longer counts
    search::computeLimits();
    EXPECT_EQ(search::timing.ownClock, 4100);
    // The rest is 4100 - 1000 = 3100, so hard is 3100 / 3 = 1033 and soft is 3100 / 29 + 100 =
    // 206.
    EXPECT_EQ(search::timing.hardLimit, 1033);
    EXPECT_EQ(search::timing.softLimit, 206);

    search::resetClock();  // a new game
    EXPECT_EQ(search::timing.ownClock, search::OwnClockUnset);
    EXPECT_EQ(search::timing.hardLimit, 0);
    EXPECT_EQ(search::timing.softLimit, 0);
    // The limits of "go" outlive resetClock, so the own clock is set again from the current 30000,
    // a tenth of which is 3000.
    search::computeLimits();
    EXPECT_EQ(search::timing.ownClock, 3000);
    EXPECT_EQ(search::timing.ownIncrement, 100);
}

// A start later than now must give a negative time, not a huge unsigned one. Ticks are 32-bit and
// may wrap, so the start is cut back to 32 bits after the offset is added.
TEST_F(TimeManager, ElapsedIsSigned) {
    struct Case {
        std::int64_t startOffset;  // timing.start minus now
        int expected;
    } cases[] = {{-100, 100}, {0, 0}, {50, -50}};
    for (const auto& c : cases) {
        const std::uint32_t before = platform::tickMs();
        search::timing.start = std::uint32_t(before + c.startOffset);
        const int e = search::elapsedMs();
        // The clock may advance between the two readings. The slack measures that, so the result
        // is bounded from both sides without assuming how fast the test runs.
        const int slack = int(platform::tickMs() - before);
        EXPECT_GE(e, c.expected) << c.startOffset;
        EXPECT_LE(e, c.expected + slack) << c.startOffset;
    }
}

// A node limit without any clock makes the request infinite in time, while a clock on either side
// of the token keeps it timed. A negative or absent count reads as 0, and 20000000000 shows that
// the count is not cut to 32 bits.
TEST_F(TimeManager, GoNodesToken) {
    testing_support::setPosition(board::StartFen);
    struct Case {
        const char* line;
        std::uint64_t nodes;
        bool infinite;
        int whiteTime;
    } cases[] = {
        {"go nodes 5000", 5000, true, 0},
        {"go wtime 1000 nodes 20000000000", 20000000000ULL, false, 1000},
        {"go nodes 100 wtime 1000", 100, false, 1000},
        {"go nodes -5 wtime 1000", 0, false, 1000},
        {"go nodes", 0, true, 0},
        {"go wtime 1000", 0, false, 1000},
    };
    for (const auto& c : cases) {
        const search::SearchRequest request = shell::readGoTokens(c.line);
        EXPECT_EQ(request.limits.nodeLimit, c.nodes) << c.line;
        EXPECT_EQ(request.infinite, c.infinite) << c.line;
        EXPECT_EQ(request.limits.whiteTime, c.whiteTime) << c.line;
    }
}
