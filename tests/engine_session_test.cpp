// The session harness against an engine that hangs: a wait for an answer
// that is due ends a few seconds after it is due, whatever timeout the test
// gave it, and once an engine has hung the test's later waits are short.
// So a fault that stops the engine answering fails its tests within
// seconds instead of running each to the suite's timeout.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/engine_session.h"

namespace {

using Clock = std::chrono::steady_clock;

long long secondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
}

// A grace of one second after each due time while it lives, instead of
// the ten that allow for a busy machine: the waits below are cut by it.
class ShortGrace {
public:
    explicit ShortGrace(const char* ms = "1000") { setenv("ZORV_TEST_GRACE_MS", ms, 1); }
    ~ShortGrace() { unsetenv("ZORV_TEST_GRACE_MS"); }
    ShortGrace(const ShortGrace&) = delete;
    ShortGrace& operator=(const ShortGrace&) = delete;
};

// For its lifetime, sessions run a stand-in that reads every command and
// answers none but "uci" (a search that never ends, a poll that never
// comes), and ends at "quit" only if told to.
class HangingEngine {
public:
    explicit HangingEngine(bool endsAtQuit)
        : script(testing::TempDir() + "zorv_hanging_" + std::to_string(getpid())) {
        {
            std::ofstream file(script);
            file << "#!/bin/sh\nwhile read -r line; do\n  case \"$line\" in\n    uci) echo uciok ;;\n"
                 << (endsAtQuit ? "    quit) exit 0 ;;\n" : "") << "  esac\ndone\n";
        }
        chmod(script.c_str(), 0755);
        const char* chosen = std::getenv("ZORV_TEST_ENGINE");
        if (chosen) previous = chosen;
        setenv("ZORV_TEST_ENGINE", script.c_str(), 1);
    }
    ~HangingEngine() {
        if (previous.empty())
            unsetenv("ZORV_TEST_ENGINE");
        else
            setenv("ZORV_TEST_ENGINE", previous.c_str(), 1);
        std::remove(script.c_str());
    }
    HangingEngine(const HangingEngine&) = delete;
    HangingEngine& operator=(const HangingEngine&) = delete;

private:
    std::string script;
    std::string previous;
};

// Far beyond the second of grace after a due time, far below the minutes
// the test asks for.
constexpr long long WithinSeconds = 30;
constexpr int LongWaitMs = 600000;

struct DueCase {
    const char* name;
    std::vector<std::string> sent;
    const char* awaited;  // "" for the end of the engine
    const char* failure;  // what the failure says
};

const DueCase dueCases[] = {
    {"movetime", {"position startpos", "go movetime 200"}, "bestmove", "after it was due"},
    {"stop", {"position startpos", "go depth 40", "stop"}, "bestmove", "after it was due"},
    {"clock", {"go wtime 300 btime 300"}, "bestmove", "after it was due"},
    // No due time: a search that runs answers "isready" at once, one that hangs does not.
    {"depth", {"position startpos", "go depth 30"}, "bestmove", "did not answer isready"},
    {"isready", {"isready"}, "readyok", "after it was due"},
    {"quit", {"quit"}, "", ""},
};

// The case's name in the test's description, not its bytes.
[[maybe_unused]] void PrintTo(const DueCase& c, std::ostream* os) { *os << c.name; }

class DueAnswer : public testing::TestWithParam<DueCase> {};

}  // namespace

// Each kind of due answer in a test of its own, since a hang shortens the
// rest of its test: after "go movetime", "stop", a "go" on the clock,
// "isready" and "quit", and the answer of a search to a depth.
TEST_P(DueAnswer, AWaitForItEndsSoonAfterItIsDue) {
    const DueCase& c = GetParam();
    const ShortGrace grace;
    const HangingEngine hanging(false);
    testing_support::EngineSession engine;
    for (const std::string& line : c.sent) engine.send(line);
    const Clock::time_point start = Clock::now();
    if (*c.awaited) {
        std::string line = "not asked";
        EXPECT_NONFATAL_FAILURE(line = engine.waitFor(c.awaited, LongWaitMs), c.failure);
        EXPECT_EQ(line, "");
    } else {
        EXPECT_EQ(engine.finish(LongWaitMs), -1);
    }
    EXPECT_LT(secondsSince(start), WithinSeconds) << "the wait outlived its due time by far";
    // The engine hangs: every later wait of the test is short, also for an
    // answer with no due time and in a new session.
    const Clock::time_point later = Clock::now();
    EXPECT_NONFATAL_FAILURE(engine.waitFor("info", LongWaitMs), "the engine hangs");
    {
        testing_support::EngineSession another;
        another.send("go depth 30");
        EXPECT_NONFATAL_FAILURE(another.waitFor("bestmove", LongWaitMs), "the engine hangs");
    }
    EXPECT_LT(secondsSince(later), WithinSeconds);
}

INSTANTIATE_TEST_SUITE_P(UciHarness, DueAnswer, testing::ValuesIn(dueCases),
                         [](const testing::TestParamInfo<DueCase>& param) { return std::string(param.param.name); });

// What has no due time is waited for as long as the test asks, and an
// answer that comes in time is no failure: the deadlines cut only hangs.
TEST(UciHarness, AnswersInTimeAndUndueWaitsAreLeftAlone) {
    {
        testing_support::EngineSession engine;
        engine.send("position startpos");
        engine.send("go movetime 300");
        EXPECT_FALSE(engine.waitFor("bestmove", LongWaitMs).empty());
        engine.send("go depth 6");
        EXPECT_FALSE(engine.waitFor("bestmove", LongWaitMs).empty());
        engine.send("isready");
        EXPECT_EQ(engine.waitFor("readyok", LongWaitMs), "readyok");
        // Nothing owed: a short wait for nothing is no failure.
        EXPECT_EQ(engine.waitFor("bestmove", 200), "");
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
    }
    {
        // Long silent stretches of a search that runs (long for a grace of
        // half a second): the session's own "isready" is answered and kept
        // out of the lines, and nothing fails.
        const ShortGrace grace("500");
        testing_support::EngineSession engine;
        engine.send("position fen r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9");
        engine.send("go depth 16");
        EXPECT_FALSE(engine.waitFor("bestmove", LongWaitMs).empty());
        EXPECT_EQ(testing_support::countLines(engine, "readyok"), 0);
        engine.send("isready");
        EXPECT_EQ(engine.waitFor("readyok", LongWaitMs), "readyok");
    }
    const HangingEngine hanging(true);
    testing_support::EngineSession engine;
    engine.send("go depth 30");
    // Not due: the short wait the test asks for, and no failure.
    EXPECT_EQ(engine.waitFor("bestmove", 1500), "");
    engine.send("quit");
    EXPECT_EQ(engine.finish(10000), 0);
}
