// "Debug Log File" through the binary: every line read and written, in
// order, with its time and direction, appended; however the engine ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine_session.h"

using testing_support::EngineSession;

namespace {

// One line of the log split by fixed columns: the stamp in 0 to 22, a space, the direction in 24,
// a space, the text from 26 on. So "> isready" after a stamp gives '>' and "isready".
struct LogLine {
    std::string stamp;
    char direction = 0;  // '>' read, '<' written, '#' a note
    std::string text;
};

// "YYYY-MM-DD hh:mm:ss.mmm"
bool isStamp(const std::string& s) {
    // A 'd' stands for any digit, every other character for itself. The pattern is 23 characters
    // long, the width that readLog cuts off as the stamp.
    const std::string form = "dddd-dd-dd dd:dd:dd.ddd";
    if (s.size() != form.size()) return false;
    // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can be.
    for (std::size_t i = 0; i < s.size(); i++)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != form[i]) return false;
    return true;
}

// Reads the whole log in file order. A malformed line fails the test but is still returned, and a
// file that cannot be opened gives an empty list, so callers check the size before using front()
// or back().
std::vector<LogLine> readLog(const std::string& path) {
    std::vector<LogLine> out;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        LogLine entry;
        // On a shorter line substr returns what there is, and isStamp then refuses it by its
        // length.
        entry.stamp = line.substr(0, 23);
        // The size is tested before columns 23 and 25 are read. A line of exactly 25 characters is
        // valid: a direction with no text after it.
        EXPECT_TRUE(isStamp(entry.stamp) && line.size() >= 25 && line[23] == ' ' &&
                    (line.size() == 25 || line[25] == ' '))
            << "malformed: " << line;
        // EXPECT_TRUE does not stop the loop, so short lines reach this point and the sizes have
        // to be tested again.
        entry.direction = line.size() > 24 ? line[24] : 0;
        entry.text = line.size() > 26 ? line.substr(26) : "";
        out.push_back(entry);
    }
    return out;
}

// Keeps the order of the log, so the result can be compared directly with the lines sent or
// received.
std::vector<std::string> textsOf(const std::vector<LogLine>& log, char direction) {
    std::vector<std::string> out;
    for (const LogLine& line : log)
        if (line.direction == direction) out.push_back(line.text);
    return out;
}

// Gives each test an empty folder of its own and removes it afterwards, also when an ASSERT ended
// the test early.
class UciDebugLog : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() / ("zorv-log-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string path(const char* name) const { return (folder / name).string(); }
    std::filesystem::path folder;
};

// The objects in /dev/shm of the engine whose id is id.
int sharedObjectsOf(int id) {
    int n = 0;
    // The underscore keeps id 12 from matching a name that ends in "_112".
    const std::string suffix = "_" + std::to_string(id);
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string name = entry.path().filename().string();
        n += name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return n;
}

}  // namespace

// Each case runs a fresh engine, keeps its own record of both directions, ends the engine in one
// way and then compares the log with that record.
TEST_F(UciDebugLog, EveryLineBothWaysInOrderHoweverTheEngineEnds) {
    enum class End { Quit, EndOfInput, EndOfInputMidSearch, TermMidSearch };
    struct Case {
        End end;
        int threads;
        const char* name;
    } cases[] = {
        {End::Quit, 1, "quit"},
        {End::EndOfInput, 1, "end of input"},
        // No "stop" can come any more: the engine ends at once.
        {End::EndOfInputMidSearch, 1, "end of input during an infinite search"},
        {End::TermMidSearch, 1, "TERM during a search"},
        // With children, TERM also has the shared objects to remove.
        {End::TermMidSearch, 2, "TERM during a search, two processes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = path("engine.log");
        // The log is appended to, so lines of the case before would otherwise be counted in this
        // one.
        std::filesystem::remove(log);
        EngineSession engine({}, "", c.threads);
        // Output from before logging is on must lie before mark, as the log cannot hold it.
        testing_support::settle(engine);
        const std::size_t mark = engine.lines().size();
        std::vector<std::string> sent;
        // Once logging is on, every command has to go through this lambda: one sent directly would
        // be in the log but not in sent.
        const auto send = [&](const std::string& line) {
            sent.push_back(line);
            engine.send(line);
        };
        send("setoption name Debug Log File value " + log);
        send("uci");
        ASSERT_EQ(engine.waitFor("uciok"), "uciok");
        send("setoption name Frobnicate value 3");
        send("position startpos moves e2e4");
        send("go depth 6");
        ASSERT_FALSE(engine.waitFor("bestmove").empty());
        send("isready");
        ASSERT_EQ(engine.waitFor("readyok"), "readyok");
        int exitCode = 0;
        // Stays empty for "quit", where no closing note is checked.
        std::string lastNote;
        if (c.end == End::Quit) {
            send("quit");
            exitCode = engine.finish();
            EXPECT_EQ(exitCode, 0);
        } else if (c.end == End::EndOfInput) {
            engine.closeInput();
            exitCode = engine.finish();
            EXPECT_EQ(exitCode, 0);
            lastNote = "end of input";
        } else if (c.end == End::EndOfInputMidSearch) {
            send("go infinite");
            // Depth 8 shows that the search is under way before the input is closed.
            ASSERT_FALSE(engine.waitFor("info depth 8 ").empty());
            engine.skipProtocolCheck();  // the search never answers
            engine.closeInput();
            exitCode = engine.finish();
            EXPECT_EQ(exitCode, 0);
            lastNote = "end of input";
        } else {
            send("go infinite");
            ASSERT_FALSE(engine.waitFor("info depth 8 ").empty());
            // Looked up while the process still lives; the id is needed after its end to find what
            // it left behind.
            const int id = testing_support::sharedIdOf(engine.processId());
            EXPECT_EQ(id != 0, c.threads > 1);
            engine.skipProtocolCheck();  // the search never answers
            ASSERT_EQ(kill(engine.processId(), SIGTERM), 0);
            exitCode = engine.finish();
            EXPECT_EQ(exitCode, 128 + SIGTERM);
            if (id) {
                EXPECT_EQ(sharedObjectsOf(id), 0) << "the clean-up of the shared objects did not run";
            }
            lastNote = "ended by signal TERM";
        }

        // Read only after finish(), when the engine can add nothing more.
        const std::vector<LogLine> lines = readLog(log);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front().direction, '#');
        EXPECT_EQ(textsOf(lines, '>'), sent);
        const std::vector<std::string> written(engine.lines().begin() + long(mark), engine.lines().end());
        std::vector<std::string> logged = textsOf(lines, '<');
        // A line is logged before it is written: TERM in between leaves it
        // in the log alone.
        if (c.end == End::TermMidSearch && logged.size() == written.size() + 1) logged.pop_back();
        EXPECT_EQ(logged, written);
        // The note must be the very last line, so nothing may be logged after it.
        if (!lastNote.empty()) {
            EXPECT_EQ(lines.back().direction, '#');
            EXPECT_EQ(lines.back().text, lastNote);
        }
        // In the order they happened: the times never go back, and each
        // answer comes after what it answers.
        int goes = 0, isreadys = 0, bestmoves = 0, readyoks = 0;
        // Stamps have a fixed width with the largest unit first, so comparing them as strings
        // compares times. Equal stamps are allowed, as several lines can fall in one millisecond.
        for (std::size_t i = 1; i < lines.size(); i++) EXPECT_LE(lines[i - 1].stamp, lines[i].stamp);
        // The counts are compared after each line, not just at the end: a bestmove logged ahead of
        // its go would give 1 against 0 and fail there. A search cut short leaves two goes and one
        // bestmove, which passes.
        for (const LogLine& line : lines) {
            goes += line.direction == '>' && line.text.rfind("go ", 0) == 0;
            isreadys += line.direction == '>' && line.text == "isready";
            bestmoves += line.direction == '<' && line.text.rfind("bestmove ", 0) == 0;
            readyoks += line.direction == '<' && line.text == "readyok";
            EXPECT_LE(bestmoves, goes);
            EXPECT_LE(readyoks, isreadys);
        }
    }
}

// Moves the log from a good path to a bad one, to a second good one and then to none, and checks
// which file took which lines.
TEST_F(UciDebugLog, APathThatCannotBeOpenedIsToldAndAChangeClosesTheOldFile) {
    const std::string first = path("first.log"), second = path("second.log");
    {
        // The inner scope closes the stream, so the line is on disk before the engine opens the
        // file.
        std::ofstream before(first);
        before << "an earlier session's line\n";
    }
    EngineSession engine;
    engine.send("setoption name Debug Log File value " + first);
    engine.send("isready");
    ASSERT_EQ(engine.waitFor("readyok"), "readyok");

    const std::string missing = path("no-such-folder/zorv.log");
    engine.send("setoption name Debug Log File value " + missing);
    const std::string told = engine.waitFor("info string");
    // The reason after the colon is left out of the comparison; only the text around it is fixed.
    EXPECT_EQ(told.rfind("info string Debug Log File \"" + missing + "\" cannot be opened: ", 0), 0u) << told;
    EXPECT_NE(told.find("; logging is off"), std::string::npos) << told;
    // Sent while logging is off, so it must show up in neither file.
    engine.send("eval");
    testing_support::settle(engine);

    engine.send("setoption name Debug Log File value " + second);
    engine.send("d");
    testing_support::settle(engine);
    // Turns logging off: this command is the last one in the second file, and the go and quit
    // after it are missing there.
    engine.send("setoption name Debug Log File value <empty>");
    engine.send("go depth 1");
    ASSERT_FALSE(engine.waitFor("bestmove").empty());
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);

    // The first file kept what it held, and took nothing once it was left.
    std::ifstream kept(first);
    std::string head;
    // Takes the earlier line off first. It has no stamp, so readLog would call it malformed, which
    // is why this file is read by hand.
    std::getline(kept, head);
    EXPECT_EQ(head, "an earlier session's line");
    std::vector<std::string> firstLines;
    // Drops the 23 characters of the stamp and the space, keeping direction and text together.
    for (std::string line; std::getline(kept, line);) firstLines.push_back(line.substr(24));
    // The command that leaves a file is still logged in it, ahead of the closing note.
    const std::vector<std::string> expectedFirst = {
        "# log opened by Zorv II zavi2 QX", "> setoption name Debug Log File value " + first, "> isready",
        "< readyok", "> setoption name Debug Log File value " + missing, "# log closed"};
    EXPECT_EQ(firstLines, expectedFirst);
    EXPECT_FALSE(std::filesystem::exists(missing));

    const std::vector<std::string> reads = textsOf(readLog(second), '>');
    // The "isready" comes from settle, which sends it after "d".
    const std::vector<std::string> expectedSecond = {"setoption name Debug Log File value " + second, "d", "isready",
                                                     "setoption name Debug Log File value <empty>"};
    EXPECT_EQ(reads, expectedSecond);
}
