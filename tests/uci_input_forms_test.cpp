// Input as GUIs and client libraries really send it, through the binary:
// blanks and tabs in any number, limits in any order, searches that must
// wait to be asked for their answer, and a restricted search that must
// leave nothing behind for the next one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine_session.h"
#include "tests/test_support.h"

using testing_support::EngineSession;
using testing_support::moveOf;

namespace {

// The number after " word " in line, -1 when there is none.
long long numberAfter(const std::string& line, const std::string& word) {
    const std::size_t at = line.find(" " + word + " ");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + word.size() + 2);
}

// The engine's output for the lines of input, sent one by one, then the
// end of input; without what depends on the machine's speed.
std::vector<std::string> outputFor(const std::string& input) {
    EngineSession engine;
    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        engine.send(input.substr(at, end - at));
        at = end + 1;
    }
    engine.closeInput();
    EXPECT_EQ(engine.finish(), 0) << input;
    std::vector<std::string> out;
    for (std::string line : engine.lines()) {
        for (const char* word : {" nps ", " time "}) {
            const std::size_t from = line.find(word);
            if (from == std::string::npos) continue;
            const std::size_t to = line.find(' ', from + std::strlen(word));
            line.erase(from, to == std::string::npos ? std::string::npos : to - from);
        }
        out.push_back(line);
    }
    return out;
}

std::size_t countStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0;
    return n;
}

// Resident memory of a process, in KiB.
long residentKib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

TEST(UciInputForms, BlanksAndTabsReadAsOneBlank) {
    // Each odd form must do exactly what its plain form does. One process
    // and no clock: the same input prints the same lines, speed aside.
    struct Case {
        const char* odd;
        const char* plain;
        const char* probe;   // sent after both
        bool answersOnly;    // a stop whose moment decides the lines: compare the counts
    } cases[] = {
        {"isready ", "isready", "", false},
        {"   isready", "isready", "", false},
        {"\tisready\t", "isready", "", false},
        {"position\tstartpos\tmoves\te2e4", "position startpos moves e2e4", "d", false},
        {"position startpos moves  e2e4   e7e5 ", "position startpos moves e2e4 e7e5", "d", false},
        {" position  fen  4k3/8/8/8/8/8/4P3/4K3  b  -  -  0  1 ", "position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "d",
         false},
        {"go\tdepth\t3", "go depth 3", "", false},
        {"go  depth   3  ", "go depth 3", "", false},
        {"setoption name Hash   value 16", "setoption name Hash value 16", "position startpos\ngo nodes 60000", false},
        {"setoption name UCI_Chess960  value true", "setoption name UCI_Chess960 value true",
         "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\ngo depth 1 searchmoves e1h1", false},
        {"setoption\tname\tMultiPV\tvalue\t2", "setoption name MultiPV value 2", "position startpos\ngo depth 3", false},
        {"setoption name  Clear   Hash ", "setoption name Clear Hash", "d", false},
        {"quit ", "quit", "d", false},
        {"go infinite\nstop ", "go infinite\nstop", "", true},
        {"go infinite\n\tstop", "go infinite\nstop", "", true},
    };
    for (const Case& c : cases) {
        const std::string before = "position startpos moves d2d4\n";
        std::string after;
        if (c.probe[0]) after.append("\n").append(c.probe);
        const std::vector<std::string> oddLines = outputFor(before + c.odd + after);
        const std::vector<std::string> plainLines = outputFor(before + c.plain + after);
        if (c.answersOnly) {
            EXPECT_EQ(countStarting(oddLines, "bestmove"), 1u) << c.odd;
            EXPECT_EQ(countStarting(oddLines, "info string"), countStarting(plainLines, "info string")) << c.odd;
        } else {
            EXPECT_EQ(oddLines, plainLines) << c.odd;
        }
    }
}

TEST(UciInputForms, EveryGoLimitAppliesInAnyOrder) {
    // The first limit reached ends the search, whichever token came first.
    // A clock of a second stops a search of depth 40 in well under it.
    struct Case {
        const char* go;
        long long maxTime;    // ms the answer may report, -1: not judged
        int depth;            // the depth the answer must report, 0: not judged
        long long maxNodes;   // -1: not judged
    } cases[] = {
        {"go wtime 1000 btime 1000 depth 40", 2500, 0, -1},
        {"go depth 40 wtime 1000 btime 1000", 2500, 0, -1},
        {"go movetime 400 depth 40", 2500, 0, -1},
        {"go depth 40 movetime 400", 2500, 0, -1},
        {"go wtime 1000 btime 1000 nodes 900000000 depth 40", 2500, 0, -1},
        {"go wtime 100000 btime 100000 depth 3", -1, 3, -1},
        {"go depth 3 movetime 100000", -1, 3, -1},
        {"go nodes 20000 wtime 100000 btime 100000", -1, 0, 30000},
        {"go wtime 100000 btime 100000 nodes 20000", -1, 0, 30000},
    };
    EngineSession engine;
    for (const Case& c : cases) {
        engine.send("ucinewgame");
        engine.send("position startpos moves e2e4 c7c5 g1f3");
        const std::size_t mark = engine.lines().size();
        engine.send(c.go);
        ASSERT_FALSE(engine.waitFor("bestmove", 60000).empty()) << c.go;
        std::string last;
        for (std::size_t i = mark; i < engine.lines().size(); i++)
            if (testing_support::isFinalLine(engine.lines()[i])) last = engine.lines()[i];
        ASSERT_FALSE(last.empty()) << c.go;
        if (c.maxTime >= 0) {
            EXPECT_LE(numberAfter(last, "time"), c.maxTime) << c.go << ": " << last;
        }
        if (c.depth) {
            EXPECT_EQ(last.rfind("info depth " + std::to_string(c.depth) + " ", 0), 0u) << c.go << ": " << last;
        }
        if (c.maxNodes >= 0) {
            EXPECT_LE(numberAfter(last, "nodes"), c.maxNodes) << c.go << ": " << last;
        }
    }
}

TEST(UciInputForms, InfiniteAndPonderWaitToBeAskedForTheAnswer) {
    // "infinite" and "ponder" answer only at "stop" or "ponderhit", even
    // when a depth or a node count ends the search first, and even where
    // there is no move to play.
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string mated = "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1";
    const std::string stalemated = "k7/8/1Q6/8/8/8/8/K7 b - - 0 1";
    struct Case {
        std::string fen;
        const char* go;
        const char* release;
    } cases[] = {
        {start, "go infinite depth 2", "stop"},
        {start, "go depth 2 infinite", "stop"},
        {start, "go nodes 2000 infinite", "stop"},
        {start, "go ponder depth 2 wtime 100000 btime 100000", "ponderhit"},
        {start, "go wtime 100000 btime 100000 ponder nodes 2000", "ponderhit"},
        {mated, "go infinite", "stop"},
        {mated, "go ponder wtime 1000 btime 1000", "ponderhit"},
        {stalemated, "go infinite depth 3", "stop"},
        {stalemated, "go ponder", "ponderhit"},
    };
    for (const Case& c : cases) {
        EngineSession engine;
        engine.send("position fen " + c.fen);
        engine.send(c.go);
        ASSERT_TRUE(testing_support::waitUntilEnded(engine)) << c.go << ": the search did not end by itself";
        testing_support::settle(engine);
        EXPECT_EQ(testing_support::countLines(engine, "bestmove"), 0) << c.fen << " " << c.go;
        engine.send(c.release);
        const std::string answer = moveOf(engine.waitFor("bestmove", 10000));
        if (c.fen == start) {
            EXPECT_TRUE(testing_support::isLegalAfter(c.fen, {}, answer)) << c.go << ": " << answer;
        } else {
            EXPECT_EQ(answer, "0000") << c.fen << " " << c.go;
        }
    }
}

TEST(UciInputForms, SearchmovesLeavesNothingForTheNextSearch) {
    // A search over some root moves only finds the best of those: a later
    // search of the same position must not start from it or play it.
    const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    struct Case {
        std::string position;
        const char* restricted;
        const char* then;
    } cases[] = {
        {"position startpos", "go depth 10 searchmoves a2a3", "go depth 8"},
        {"position fen " + kiwipete, "go depth 9 searchmoves a2a3", "go wtime 3000 btime 3000"},
        {"position fen " + kiwipete, "go depth 9 searchmoves a2a3", "go depth 6"},
    };
    for (int threads : {1, 2}) {
        for (const Case& c : cases) {
            EngineSession engine({}, "", threads);
            engine.send(c.position);
            engine.send(c.restricted);
            ASSERT_EQ(moveOf(engine.waitFor("bestmove", 60000)), "a2a3") << c.restricted;
            const std::size_t mark = engine.lines().size();
            engine.send(c.position);
            engine.send(c.then);
            const std::string answer = moveOf(engine.waitFor("bestmove", 60000));
            EXPECT_NE(answer, "a2a3") << c.position << " then " << c.then << ", threads " << threads;
            // A short clock may end a search before its first count of
            // nodes: only the searches to a depth are judged by it.
            if (std::string(c.then).find("depth") == std::string::npos) continue;
            for (std::size_t i = mark; i < engine.lines().size(); i++)
                EXPECT_EQ(engine.lines()[i].find(" nodes 0 "), std::string::npos)
                    << "a line taken from the restricted search: " << engine.lines()[i];
        }
    }
}

TEST(UciInputForms, IsreadyGivesThePawnHashItsPages) {
    // The first search must not wait for the system to give the pawn hash
    // (32 MiB) its pages: "isready" has touched them. With a table of 1 MiB
    // nothing else that large is still untouched by then.
    EngineSession engine;
    engine.send("setoption name Hash value 1");
    engine.send("d");
    ASSERT_FALSE(engine.waitFor("Fen:").empty());
    const long before = residentKib(engine.processId());
    testing_support::settle(engine);
    const long after = residentKib(engine.processId());
    EXPECT_GE(after - before, 24 * 1024) << "resident " << before << " KiB, then " << after << " KiB";
}
