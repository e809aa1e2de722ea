// What happens between commands, through the real binary: the move an
// infinite search holds back once it has run out of depth, the commands
// and resets that arrive while it is held or while "epd" runs, the depth
// clamp, the pv at a repetition, and what "epd" counts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/legal_moves.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "shell/uci.h"
#include "tests/engine_session.h"
#include "tests/test_support.h"

using testing_support::EngineSession;
using testing_support::moveOf;
using testing_support::settle;

namespace {

// Black's only move is a8b8, and the mate behind it is found at once: an
// infinite search runs out of depth in a moment and holds its move.
const std::string QuickToHold = "k7/8/1K6/8/8/8/8/7R b - - 0 1";
const std::string Other = "7k/8/8/8/8/8/8/KR6 w - - 0 1";
const std::string Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// An engine of one process with a search that holds its move.
void startHeld(EngineSession& engine) {
    engine.send("setoption name Threads value 1");
    engine.send("position fen " + QuickToHold);
    engine.send("go infinite");
    ASSERT_FALSE(engine.waitFor("info depth 63", 30000).empty());
    ASSERT_TRUE(testing_support::waitUntilEnded(engine)) << "the search did not end by itself";
    settle(engine);
    ASSERT_EQ(testing_support::countLines(engine, "bestmove"), 0) << "an infinite search answered before stop";
}

// The current position without its move counters.
std::string positionNow() {
    std::string fen = board::exportFen();
    for (int i = 0; i < 2; i++) fen = fen.substr(0, fen.rfind(' '));
    return fen;
}

std::string tempDir(const std::string& name) {
    const std::string dir = testing::TempDir() + "zorv_" + name + "_" + std::to_string(getpid()) + "/";
    std::system(("mkdir -p '" + dir + "'").c_str());
    return dir;
}

}  // namespace

TEST(UciHeldMove, StopOrPonderhitPrintsItOnce) {
    for (const char* release : {"stop", "ponderhit"}) {
        EngineSession engine;
        startHeld(engine);
        engine.send(release);
        EXPECT_EQ(moveOf(engine.waitFor("bestmove")), "a8b8") << release;
        engine.send("stop");
        engine.send("ponderhit");
        settle(engine);
        EXPECT_EQ(testing_support::countLines(engine, "bestmove"), 1) << release;
    }
}

TEST(UciHeldMove, ANewBoardOrSearchDropsIt) {
    // Nothing is printed for the held move once the board it was for is
    // gone: its move would be illegal on the new one.
    for (const char* next : {"position", "go", "bench 2"}) {
        EngineSession engine;
        startHeld(engine);
        const std::string command = next;
        if (command == "position") {
            engine.send("position fen " + Other);
        } else if (command == "go") {
            engine.send("position fen " + Other);
            engine.send("go depth 3");
            EXPECT_TRUE(testing_support::isLegalAfter(Other, {}, moveOf(engine.waitFor("bestmove")))) << next;
            engine.send("position fen " + Other);
        } else {
            engine.send(command);
            ASSERT_FALSE(engine.waitFor("Nodes searched", 30000).empty());
            engine.send("position fen " + Other);
        }
        engine.send("stop");
        settle(engine);
        EXPECT_EQ(testing_support::countLines(engine, "bestmove"), command == "go" ? 1 : 0) << next;
        engine.send("go depth 3");
        EXPECT_TRUE(testing_support::isLegalAfter(Other, {}, moveOf(engine.waitFor("bestmove")))) << next;
    }
}

TEST(UciHeldMove, ResetsWaitUntilItIsPrinted) {
    for (const char* reset : {"ucinewgame", "setoption name Clear Hash", "setoption name Threads value 2",
                              "setoption name Hash value 2"}) {
        EngineSession engine;
        startHeld(engine);
        engine.send(reset);
        settle(engine);
        engine.send("stop");
        EXPECT_EQ(moveOf(engine.waitFor("bestmove", 10000)), "a8b8") << reset;
        // Then the reset: a new game from the start position.
        engine.send("d");
        EXPECT_EQ(engine.waitFor("Fen:"), "Fen: " + Start) << reset;
        engine.send("go depth 3");
        EXPECT_TRUE(testing_support::isLegalAfter(Start, {}, moveOf(engine.waitFor("bestmove")))) << reset;
        EXPECT_EQ(testing_support::countLines(engine, "bestmove"), 2) << reset;
    }
    // A reset that arrives during the search and a new position after it:
    // the reset comes first, so the GUI's position stands.
    EngineSession engine;
    engine.send("setoption name Threads value 1");
    engine.send("position fen " + QuickToHold);
    engine.send("go infinite");
    engine.send("ucinewgame");
    ASSERT_FALSE(engine.waitFor("info depth 63", 30000).empty());
    ASSERT_TRUE(testing_support::waitUntilEnded(engine)) << "the search did not end by itself";
    engine.send("stop");
    EXPECT_EQ(moveOf(engine.waitFor("bestmove")), "a8b8");
    engine.send("position fen " + Other);
    engine.send("d");
    EXPECT_EQ(engine.waitFor("Fen:"), "Fen: " + Other);
}

TEST(UciHeldMove, OnlyAnOpenEndedSearchHoldsIt) {
    // A node budget answers like a timed search, even when the tree runs
    // out first; so does a depth below 63.
    for (const char* go : {"go nodes 5000000", "go depth 40", "go depth 0", "go depth -3"}) {
        EngineSession engine;
        engine.send("setoption name Threads value 1");
        engine.send("position fen " + QuickToHold);
        engine.send(go);
        EXPECT_EQ(moveOf(engine.waitFor("bestmove", 30000)), "a8b8") << go;
    }
    // An option change ends an infinite search, which keeps its move for "stop".
    EngineSession engine;
    engine.send("setoption name Threads value 1");
    engine.send("position startpos");
    engine.send("go infinite");
    ASSERT_FALSE(engine.waitFor("info depth 5").empty());
    engine.send("setoption name MultiPV value 3");
    settle(engine);
    usleep(200000);
    settle(engine);
    EXPECT_EQ(testing_support::countLines(engine, "bestmove"), 0) << "a bestmove nothing asked for";
    engine.send("stop");
    EXPECT_TRUE(testing_support::isLegalAfter(Start, {}, moveOf(engine.waitFor("bestmove"))));
    // One with a bound of its own would have answered by itself: ended by an
    // option change, it answers at once too, and a new board drops nothing.
    for (const char* go : {"go depth 40", "go nodes 500000000", "go mate 1 depth 30"}) {
        EngineSession bounded;
        bounded.send("setoption name Threads value 1");
        bounded.send("position startpos");
        bounded.send(go);
        ASSERT_FALSE(bounded.waitFor("info depth 5").empty()) << go;
        bounded.send("setoption name MultiPV value 3");
        bounded.send("position startpos");
        EXPECT_TRUE(testing_support::isLegalAfter(Start, {}, moveOf(bounded.waitFor("bestmove", 20000)))) << go;
    }
}

TEST(UciDepth, ClampedToOneToSixtyThree) {
    // Depth 0 and below search one ply, no more and no less.
    for (const char* go : {"go depth 0", "go depth -3"}) {
        EngineSession engine;
        engine.send("setoption name Threads value 1");
        engine.send("position startpos");
        engine.send(go);
        EXPECT_TRUE(testing_support::isLegalAfter(Start, {}, moveOf(engine.waitFor("bestmove")))) << go;
        int iterations = 0;
        for (const std::string& line : engine.lines())
            iterations += line.rfind("info depth ", 0) == 0 && !testing_support::isFinalLine(line);
        EXPECT_EQ(iterations, 1) << go;
        EXPECT_EQ(testing_support::lastFinalLine(engine).rfind("info depth 1 nodes ", 0), 0u) << go;
    }
    // Depth 100 is depth 63: no deeper iteration, and the move waits for "stop".
    EngineSession engine;
    engine.send("setoption name Threads value 1");
    engine.send("position fen " + QuickToHold);
    engine.send("go depth 100");
    ASSERT_FALSE(engine.waitFor("info depth 63", 30000).empty());
    ASSERT_TRUE(testing_support::waitUntilEnded(engine)) << "the search did not end by itself";
    settle(engine);
    EXPECT_EQ(testing_support::countLines(engine, "bestmove"), 0);
    engine.send("stop");
    EXPECT_EQ(moveOf(engine.waitFor("bestmove")), "a8b8");
    for (const std::string& line : engine.lines()) {
        if (line.rfind("info depth ", 0) != 0) continue;
        EXPECT_LE(std::atoi(line.c_str() + 11), 63) << line;
    }
    EXPECT_EQ(testing_support::lastFinalLine(engine).rfind("info depth 63 nodes ", 0), 0u);
}

TEST(UciPv, EndsAtTheMoveThatRepeats) {
    // The queen checks for ever: the pv runs into a repetition of the root.
    const std::string fen = "6k1/6p1/8/7Q/8/8/rr4PP/7K w - - 0 1";
    EngineSession engine;
    engine.send("setoption name Threads value 1");
    engine.send("position fen " + fen);
    engine.send("go depth 8");
    ASSERT_FALSE(engine.waitFor("bestmove").empty());
    int lines = 0;
    for (const std::string& line : engine.lines()) {
        const std::size_t pv = line.find(" pv ");
        if (line.rfind("info depth", 0) != 0 || pv == std::string::npos) continue;
        lines++;
        // Replayed from the root, no position of the line repeats an
        // earlier one before its last move.
        testing_support::setPosition(fen);
        std::set<std::string> seen{positionNow()};
        std::vector<std::string> moves;
        for (std::size_t at = pv + 4; at < line.size();) {
            std::size_t end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            moves.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        for (std::size_t i = 0; i < moves.size(); i++) {
            testing_support::playOnRoot(moves[i]);
            if (!seen.insert(positionNow()).second) {
                EXPECT_EQ(i + 1, moves.size()) << "the line goes on after a repetition: " << line;
                break;
            }
        }
    }
    EXPECT_GT(lines, 0);
}

TEST(UciEpd, CountsEveryLineAndSearchesWhatCanBeSearched) {
    const std::string dir = tempDir("epd_count");
    {
        std::ofstream file(dir + "op.epd");
        file << "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -\n"
             << "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1\n"  // mated: counted, not searched
             << Start << "\n";
    }
    EngineSession engine({}, dir);
    engine.send("setoption name Threads value 1");
    engine.send("epd");
    EXPECT_FALSE(engine.waitFor("Position 1: ", 20000).empty());
    EXPECT_FALSE(engine.waitFor("Position 3: ", 20000).empty());
    settle(engine);
    EXPECT_EQ(testing_support::countLines(engine, "Position 2:"), 0);
    EXPECT_EQ(testing_support::countLines(engine, "Position "), 2);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(UciEpd, ANewGameDuringTheTestFollowsIt) {
    const std::string dir = tempDir("epd_newgame");
    {
        std::ofstream file(dir + "op.epd");
        file << Start << "\n" << Start << "\n";
    }
    EngineSession engine({}, dir);
    engine.send("setoption name Threads value 1");
    engine.send("epd");
    engine.send("ucinewgame");
    EXPECT_FALSE(engine.waitFor("Position 2: ", 20000).empty());
    // The reset came when the test ended: reports are on again, and the
    // GUI's next position is the one searched.
    engine.send("position fen " + Other);
    engine.send("go depth 3");
    EXPECT_TRUE(testing_support::isLegalAfter(Other, {}, moveOf(engine.waitFor("bestmove", 10000))));
    engine.send("d");
    EXPECT_EQ(engine.waitFor("Fen:"), "Fen: " + Other);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(UciBench, IsTheSearchAGuiStartsWithGoDepth) {
    // Each position a new game of one process, searched by "go depth":
    // together exactly the nodes "bench" counts.
    long long total = 0;
    EngineSession engine;
    engine.send("setoption name Threads value 1");
    for (const char* fen : shell::BenchPositions) {
        engine.send("ucinewgame");
        engine.send(std::string("position fen ") + fen);
        engine.send("go depth 4");
        ASSERT_FALSE(engine.waitFor("bestmove").empty()) << fen;
        total += testing_support::nodesIn(testing_support::lastFinalLine(engine));
    }
    EngineSession bench({"bench", "4"});
    const std::string line = bench.waitFor("Nodes searched: ");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(std::atoll(line.c_str() + 16), total);
}

// A count too deep to end answers "isready" meanwhile, and ends at the next
// other command, which is then handled. One that could never end (beyond
// the stack's depth) is refused; at the end of input a count goes on to its
// end, as a piped one expects.
TEST(UciPerft, ADeepCountAnswersIsreadyAndEndsAtTheNextCommand) {
    {
        EngineSession engine;
        engine.send("go perft 60");
        usleep(200000);
        engine.send("isready");
        EXPECT_EQ(engine.waitFor("readyok", 20000), "readyok");
        engine.send("go depth 3");
        EXPECT_FALSE(engine.waitFor("info string perft left", 20000).empty());
        EXPECT_TRUE(testing_support::isLegalAfter(Start, {}, moveOf(engine.waitFor("bestmove", 20000))));
        EXPECT_EQ(testing_support::countLines(engine, "Nodes searched"), 0);
        engine.send("go perft 3");
        EXPECT_EQ(engine.waitFor("Nodes searched", 20000), "Nodes searched: 8902");
    }
    EngineSession engine;
    engine.send("go perft 99999999999");
    engine.send("go perft 4");
    engine.closeInput();
    EXPECT_EQ(engine.finish(20000), 0);
    EXPECT_EQ(testing_support::countLines(engine, "info string perft depth 1000000000 is too deep"), 1);
    EXPECT_EQ(testing_support::countLines(engine, "Nodes searched: 197281"), 1);
}
