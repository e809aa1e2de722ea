// The input the search polls while it runs: what counts as waiting input on
// a pipe, and what the poll does with it, with fd 0 (and fd 1 where output
// matters) redirected around each test.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/non_local_exit.h"
#include "search/limits.h"
#include "search/node_count.h"
#include "search/search_control.h"
#include "search/time_manager.h"
#include "shell/engine_state.h"
#include "shell/input_poll.h"
#include "tests/test_support.h"

using shell::engine;

namespace {

// A poll that exits the program where it must not would end the test binary
// with code 0, a silent pass; the exit handler turns that into a failure.
bool pollMustNotExit = false;

void failOnUnexpectedExit() {
    if (!pollMustNotExit) return;
    std::fputs("the poll exited the program\n", stderr);
    std::_Exit(1);
}

// A hard limit no test reaches, small enough that the limit's arithmetic
// (twice it, say) stays far from overflow.
constexpr int NoLimit = 3600000;

// Standard input comes from a pipe the test writes to; the clock is that of
// a search that has just started without a limit.
class InputPoll : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool guarded = std::atexit(failOnUnexpectedExit) == 0;
        ASSERT_TRUE(guarded);
        savedStdin = dup(0);
        ASSERT_GE(savedStdin, 0);
        newInput();
        search::timing.hardLimit = NoLimit;
        search::timing.softLimit = 0;
        search::timing.start = platform::tickMs();
    }

    void TearDown() override {
        closeInput();
        dup2(savedStdin, 0);
        close(savedStdin);
        platform::resetInputForTests();
        search::control.stopRequested = false;
        search::control.infiniteMode = false;
        engine.reportsOn = true;
        engine.pendingInfo[0] = 0;
        engine.lastInfoTime = 0;
    }

    void send(const std::string& text) {
        ASSERT_EQ(write(writeEnd, text.data(), text.size()), ssize_t(text.size()));
    }

    // A fresh pipe on fd 0 and a fresh engine input state.
    void newInput() {
        closeInput();
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(dup2(ends[0], 0), 0);
        close(ends[0]);
        writeEnd = ends[1];
        platform::resetInputForTests();
    }

    void closeInput() {
        if (writeEnd >= 0) close(writeEnd);
        writeEnd = -1;
    }

    static std::string nextLine() {
        char line[256];
        if (!platform::readLine(line, sizeof line)) return "<end>";
        return line;
    }

    int savedStdin = -1;
    int writeEnd = -1;
    testing_support::KeptEngineState kept;  // the limits, flags and hooks the tests set
};

using InputPollDeathTest = InputPoll;

// Standard output goes to a temporary file while one of these lives.
class CapturedOutput {
public:
    CapturedOutput() {
        std::fflush(stdout);  // the test framework's own buffered text stays out
        file = std::tmpfile();
        savedStdout = dup(1);
        dup2(fileno(file), 1);
    }
    ~CapturedOutput() {
        restore();
        std::fclose(file);
    }

    std::string text() {
        restore();
        std::string result;
        lseek(fileno(file), 0, SEEK_SET);
        char chunk[4096];
        for (ssize_t n; (n = read(fileno(file), chunk, sizeof chunk)) > 0;)
            result.append(chunk, std::size_t(n));
        return result;
    }

private:
    void restore() {
        if (savedStdout < 0) return;
        dup2(savedStdout, 1);
        close(savedStdout);
        savedStdout = -1;
    }

    std::FILE* file;
    int savedStdout;
};

// Polls the way the search does, below a saved root: true when the poll
// left by the jump. Nothing in this frame changes after the save.
bool pollLeaves(bool quick) {
    if (ZORV_MARK_JUMP_POINT(search::rootAbort) != 0) {
        pollMustNotExit = false;
        return true;
    }
    pollMustNotExit = true;
    shell::pollInput(quick);
    pollMustNotExit = false;
    return false;
}

// The same for the polls that must exit: polls times, the last at least exits.
void pollUntilExit(int times) {
    if (ZORV_MARK_JUMP_POINT(search::rootAbort) != 0) return;
    for (int i = 0; i < times; i++) shell::pollInput(true);
}

}  // namespace

TEST_F(InputPoll, ReadLineCutsLongLinesAndStripsCarriageReturns) {
    struct Case {
        const char* input;
        std::size_t capacity;
        std::vector<std::string> lines;  // then the end of input
    } cases[] = {
        {"uci\nisready\n", 64, {"uci", "isready"}},
        {"uci\r\nisready\r\n", 64, {"uci", "isready"}},
        {"abcdefghijk\nnext\n", 8, {"abcdefg", "next"}},
        {"abcdefg\r\n", 8, {"abcdefg"}},  // the cut must not leave the '\r' behind
        {"\n\nx\n", 8, {"", "", "x"}},
        {"uci\nunterminated", 64, {"uci", "unterminated"}},
        {"uci\nlast\r", 64, {"uci", "last"}},
        {"", 64, {}},
    };
    for (const auto& c : cases) {
        newInput();
        send(c.input);
        closeInput();
        std::vector<std::string> lines;
        std::vector<char> buffer(c.capacity);
        while (platform::readLine(buffer.data(), c.capacity)) lines.emplace_back(buffer.data());
        EXPECT_EQ(lines, c.lines) << c.input;
    }
}

TEST_F(InputPoll, PartialLineWaitsForItsEnd) {
    EXPECT_FALSE(platform::inputPending());
    send("isre");
    EXPECT_FALSE(platform::inputPending());
    EXPECT_FALSE(platform::inputPending());  // the bytes taken in are not lost
    send("ady\n");
    EXPECT_TRUE(platform::inputPending());
    EXPECT_EQ(nextLine(), "isready");
    EXPECT_FALSE(platform::inputPending());
}

TEST_F(InputPoll, BufferedLineIsPendingWithoutNewBytes) {
    send("uci\nisready\n");
    EXPECT_TRUE(platform::inputPending());
    EXPECT_EQ(nextLine(), "uci");

    // Another, empty pipe on fd 0: only the buffer can still hold a line.
    int other[2];
    ASSERT_EQ(pipe(other), 0);
    dup2(other[0], 0);
    close(other[0]);
    EXPECT_TRUE(platform::inputPending());
    EXPECT_EQ(nextLine(), "isready");
    EXPECT_FALSE(platform::inputPending());
    close(other[1]);
}

TEST_F(InputPoll, ClosedInputIsPending) {
    closeInput();
    EXPECT_TRUE(platform::inputPending());
    EXPECT_TRUE(platform::inputPending());
    EXPECT_EQ(nextLine(), "<end>");
}

TEST_F(InputPoll, ClosedInputAfterPartialLine) {
    send("isre");
    EXPECT_FALSE(platform::inputPending());
    closeInput();
    EXPECT_TRUE(platform::inputPending());
    EXPECT_EQ(nextLine(), "isre");  // the last line counts without its newline
    EXPECT_EQ(nextLine(), "<end>");
}

TEST_F(InputPoll, LinesOfOneWriteAreAllKept) {
    send("uci\nisready\nstop\nisre");
    std::vector<std::string> lines;
    while (platform::inputPending()) lines.push_back(nextLine());
    EXPECT_EQ(lines, (std::vector<std::string>{"uci", "isready", "stop"}));
    send("ady\n");
    closeInput();
    while (platform::inputPending()) {
        lines.push_back(nextLine());
        if (lines.back() == "<end>") break;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"uci", "isready", "stop", "isready", "<end>"}));
}

TEST_F(InputPoll, LineLongerThanTheBufferDoesNotHideLaterLines) {
    // Small writes, each taken in before the next, so the pipe never fills.
    const std::string chunk(4096, 'x');
    bool pending = false;
    for (int i = 0; i < 64 && !pending; i++) {
        send(chunk);
        pending = platform::inputPending();
    }
    EXPECT_TRUE(pending);
    send("yz\nstop\n");
    char line[128];
    ASSERT_TRUE(platform::readLine(line, sizeof line));
    EXPECT_EQ(std::string(line), std::string(sizeof line - 1, 'x'));
    EXPECT_TRUE(platform::inputPending());
    EXPECT_EQ(nextLine(), "stop");
}

TEST_F(InputPoll, IsreadyIsAnsweredAndTheSearchGoesOn) {
    send("isready\nisready\n");
    CapturedOutput output;
    const bool left = pollLeaves(true);
    EXPECT_EQ(output.text(), "readyok\nreadyok\n");
    EXPECT_FALSE(left);
    EXPECT_FALSE(search::control.stopRequested);
    EXPECT_FALSE(platform::inputPending());
}

TEST_F(InputPoll, StopLeavesTheSearch) {
    send("isready\nstop\n");
    CapturedOutput output;
    const bool left = pollLeaves(true);
    EXPECT_EQ(output.text(), "readyok\n");
    EXPECT_TRUE(left);
    EXPECT_TRUE(search::control.stopRequested);
}

TEST_F(InputPoll, PonderhitEndsInfiniteModeAndTheLimitApplies) {
    search::control.infiniteMode = true;
    search::timing.hardLimit = 0;
    search::timing.start = platform::tickMs() - 100;
    EXPECT_FALSE(pollLeaves(true));
    send("ponderhit\n");
    EXPECT_TRUE(pollLeaves(true));
    EXPECT_FALSE(search::control.infiniteMode);
}

TEST_F(InputPoll, StopRequestedLeavesWithoutReadingInput) {
    send("isready\n");
    search::control.stopRequested = true;
    CapturedOutput output;
    const bool left = pollLeaves(true);
    EXPECT_EQ(output.text(), "");
    EXPECT_TRUE(left);
    EXPECT_EQ(nextLine(), "isready");
}

// The hard limit stops every poll; the stop rule (here by the soft limit)
// only the full one between iterations. Each search started 100 ms ago;
// the rows at 90 and 110 put the limit just either side of that (a fixed
// time leaves the full poll's half-limit rule out).
TEST_F(InputPoll, HardLimitAndStopRule) {
    struct Case {
        bool infinite;
        bool quick;
        int limit;
        int soft;
        bool leaves;
        bool fixedTime = false;
    } cases[] = {
        {true, true, 0, 3600000, false},        {true, false, 0, 3600000, false},
        {false, true, 0, 3600000, true},        {false, false, 0, 3600000, true},
        {false, true, 3600000, 3600000, false}, {false, false, 3600000, 3600000, false},
        {false, true, 3600000, 50, false},      {false, false, 3600000, 50, true},
        {true, false, 3600000, 50, false},
        {false, true, 90, 3600000, true},       {false, true, 110, 3600000, false},
        {false, false, 90, 3600000, true, true}, {false, false, 110, 3600000, false, true},
        {false, false, 110, 3600000, true},  // past half the limit: no next iteration
        {true, true, 90, 3600000, false},
    };
    constexpr std::uint32_t Ago = 100;
    for (const auto& c : cases) {
        const std::string context = std::to_string(c.infinite) + std::to_string(c.quick) +
                                    std::to_string(c.fixedTime) + " " + std::to_string(c.limit) + " " +
                                    std::to_string(c.soft);
        search::goLimits.fixedTime = c.fixedTime;
        // The poll sees between Ago and Ago plus the time the poll took; a
        // row whose limit falls inside that span (a stalled machine) is
        // polled again rather than judged.
        bool judged = false;
        for (int attempt = 0; attempt < 50 && !judged; attempt++) {
            search::control.stopRequested = false;
            search::control.infiniteMode = c.infinite;
            search::timing.hardLimit = c.limit;
            search::timing.softLimit = c.soft;
            const std::uint32_t before = platform::tickMs();
            search::timing.start = before - Ago;
            const bool left = pollLeaves(c.quick);
            const std::uint32_t took = platform::tickMs() - before;
            if (int(Ago) <= c.limit && int(Ago + took) > c.limit) continue;
            judged = true;
            EXPECT_EQ(left, c.leaves) << context;
            EXPECT_EQ(search::control.stopRequested, c.leaves) << context;
        }
        EXPECT_TRUE(judged) << context << ": every poll took more than 10 ms";
    }
}

TEST_F(InputPoll, ProgressLineThrottle) {
    const char* line = "info currmove e2e4 currmovenumber 1";
    struct Case {
        bool reports;
        std::uint32_t searchAgo;
        std::uint32_t infoAgo;
        bool printed;
    } cases[] = {
        {true, 6000, 2000, true},
        {true, 4000, 2000, false},  // a short search shows no current move
        {true, 6000, 200, false},   // one a second at most
        {false, 6000, 2000, false},
    };
    for (const auto& c : cases) {
        engine.reportsOn = c.reports;
        std::strcpy(engine.pendingInfo, line);
        const std::uint32_t before = platform::tickMs();
        search::timing.start = before - c.searchAgo;
        engine.lastInfoTime = before - c.infoAgo;
        CapturedOutput output;
        const bool left = pollLeaves(true);
        const std::uint32_t after = platform::tickMs();
        const std::string text = output.text();
        const std::string context = std::to_string(c.searchAgo) + " " + std::to_string(c.infoAgo);
        EXPECT_FALSE(left) << context;
        EXPECT_EQ(text, c.printed ? std::string(line) + "\n" : "") << context;
        if (c.printed) {
            EXPECT_EQ(engine.pendingInfo[0], 0) << context;
            EXPECT_LE(engine.lastInfoTime - before, after - before) << context;
        } else {
            EXPECT_STREQ(engine.pendingInfo, line) << context;
            EXPECT_EQ(engine.lastInfoTime, before - c.infoAgo) << context;
        }
    }
}

TEST_F(InputPoll, DueProgressWithNothingPendingPrintsNothing) {
    const std::uint32_t before = platform::tickMs();
    search::timing.start = before - 6000;
    engine.lastInfoTime = before - 2000;
    CapturedOutput output;
    const bool left = pollLeaves(true);
    EXPECT_EQ(output.text(), "");
    EXPECT_FALSE(left);
    EXPECT_NE(engine.lastInfoTime, before - 2000);  // the second starts again all the same
}

TEST_F(InputPoll, InstallSetsTheNodeCounterHook) {
    void (*const saved)() = search::inSearchPoll;
    shell::installInputPoll();
    ASSERT_NE(search::inSearchPoll, nullptr);
    send("stop\n");
    pollMustNotExit = true;
    if (ZORV_MARK_JUMP_POINT(search::rootAbort) == 0) {
        search::inSearchPoll();
        ADD_FAILURE() << "the installed poll did not act on stop";
    }
    pollMustNotExit = false;
    EXPECT_TRUE(search::control.stopRequested);
    search::inSearchPoll = saved;
}

TEST_F(InputPollDeathTest, QuitAndEndOfInputExitAtOnce) {
    struct Case {
        const char* input;
        bool closed;
        int polls;  // the last of them must exit
    } cases[] = {
        {"quit\n", false, 1},
        {"isready\nquit\nisready\n", false, 1},
        {"", true, 1},
        {"isready\n", true, 1},
        {"isre", true, 2},  // the first poll's one read takes the bytes, the next sees the end
    };
    // A search that nothing but a command ends ("go infinite").
    search::control.infiniteMode = true;
    search::goLimits = search::GoLimits{};
    for (const auto& c : cases) {
        newInput();
        send(c.input);
        if (c.closed) closeInput();
        CapturedOutput output;  // "readyok" stays out of the test log
        EXPECT_EXIT(pollUntilExit(c.polls), ::testing::ExitedWithCode(0), "") << c.input;
    }
    search::control.infiniteMode = false;
}

TEST_F(InputPoll, EndOfInputLetsASearchWithALimitFinish) {
    // "go depth 3" as the last line: the search ends by itself and answers;
    // the command loop meets the end of input afterwards.
    search::control.infiniteMode = true;
    search::goLimits = search::GoLimits{};
    search::goLimits.maxDepth = 8;
    send("isready\n");
    closeInput();
    {
        CapturedOutput output;
        pollMustNotExit = true;
        shell::pollInput(true);
        shell::pollInput(true);
        pollMustNotExit = false;
    }
    EXPECT_FALSE(platform::readLine(engine.inputLine, sizeof engine.inputLine));
    search::control.infiniteMode = false;
    search::goLimits = search::GoLimits{};
}
