// What a search says on its way to the answer, through the real binary,
// read as an analysis client reads it: the MultiPV lines under every
// limit, and a final line that agrees with the lines before it (its depth,
// its score, its ponder move, its node and table-hit counts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/engine_session.h"

using testing_support::EngineSession;
using testing_support::scoreOf;
using testing_support::fieldOf;
using testing_support::countLines;
using testing_support::moveOf;

namespace {

long long number(const std::string& line, const std::string& word) { return std::atoll(fieldOf(line, word).c_str()); }

// "cp 31" or "mate 3".
bool isPvLine(const std::string& line) { return line.rfind("info ", 0) == 0 && line.find(" pv ") != std::string::npos; }
bool isBound(const std::string& line) {
    return line.find(" upperbound ") != std::string::npos || line.find(" lowerbound ") != std::string::npos;
}

// The lines of the session from index from on that start with prefix.
std::vector<std::string> linesAfter(const EngineSession& engine, std::size_t from, const std::string& prefix) {
    std::vector<std::string> found;
    for (std::size_t i = from; i < engine.lines().size(); i++)
        if (engine.lines()[i].rfind(prefix, 0) == 0) found.push_back(engine.lines()[i]);
    return found;
}

}  // namespace

// The lines asked for come under every limit, ranked, and the answer is
// the top line's: its score and its move. Where time ends the search, the
// deepest depth that printed all three lines is the one checked.
TEST(UciAnswerLines, MultiPvUnderEveryLimitAndTheAnswerIsTheTopLine) {
    EngineSession engine;
    engine.send("setoption name MultiPV value 3");
    engine.send("position startpos");
    for (const char* go : {"go movetime 500", "go wtime 4000 btime 4000 winc 50 binc 50", "go nodes 200000",
                           "go depth 6"}) {
        const std::size_t mark = engine.lines().size();
        engine.send(go);
        const std::string answer = engine.waitFor("bestmove", 30000);
        ASSERT_FALSE(answer.empty()) << go;
        const std::vector<std::string> lines = linesAfter(engine, mark, "info multipv ");
        ASSERT_FALSE(lines.empty()) << go << ": no multipv line";
        std::string deepest;
        for (const std::string& line : lines)
            if (fieldOf(line, "multipv") == "3") deepest = fieldOf(line, "depth");
        ASSERT_FALSE(deepest.empty()) << go << ": fewer than three lines";
        std::vector<std::string> last(3);
        for (const std::string& line : lines)
            if (fieldOf(line, "depth") == deepest) last[std::size_t(number(line, "multipv") - 1)] = line;
        std::set<std::string> firstMoves;
        for (std::size_t i = 0; i < 3; i++) {
            ASSERT_FALSE(last[i].empty()) << go << ": no line " << i + 1 << " at depth " << deepest;
            firstMoves.insert(fieldOf(last[i], "pv"));
            if (i > 0) {
                EXPECT_LE(number(last[i], "cp"), number(last[i - 1], "cp")) << go << ": " << last[i];
            }
        }
        EXPECT_EQ(firstMoves.size(), 3u) << go;
        // The answer is the top line as last printed.
        const std::string top = [&] {
            std::string found;
            for (const std::string& line : lines)
                if (fieldOf(line, "multipv") == "1") found = line;
            return found;
        }();
        EXPECT_EQ(scoreOf(testing_support::lastFinalLine(engine)), scoreOf(top)) << go;
        EXPECT_EQ(moveOf(answer), fieldOf(top, "pv")) << go << ": " << top;
    }
}

namespace {

// A final line ("info depth <d> nodes ..." without a pv) as the answer prints it.
bool isAnswerLine(const std::string& line) {
    return line.rfind("info depth ", 0) == 0 && line.find(" nodes ") != std::string::npos && !isPvLine(line);
}

const char* const Middlegames[] = {
    "startpos",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "fen 2r3k1/1q1nbppp/r3p3/3pP3/pPpP4/P1Q2N2/2RN1PPP/2R4K b - b3 0 23",
};

}  // namespace

// A line with an exact score shows its depth as done (for the move it
// starts with, the one played if the time ends then): the answer's depth is
// never less, and never more than the iterations begun. Deep iterations
// print their first move's line long before they end, so a search the time
// ends mostly ends inside one.
TEST(UciAnswerLines, TheFinalDepthIsNeverBelowADepthShownDone) {
    EngineSession engine;
    for (const char* position : Middlegames)
        for (const char* go : {"go movetime 700", "go wtime 30000 btime 30000 winc 300 binc 300"}) {
            engine.send("ucinewgame");
            engine.send(std::string("position ") + position);
            const std::size_t mark = engine.lines().size();
            engine.send(go);
            ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty()) << position;
            long long shown = 0, begun = 0;
            std::string final;
            for (const std::string& line : linesAfter(engine, mark, "info depth ")) {
                if (isPvLine(line)) {
                    if (!isBound(line)) shown = std::max(shown, number(line, "depth"));
                } else if (isAnswerLine(line)) {
                    final = line;
                } else {
                    begun = std::max(begun, number(line, "depth"));
                }
            }
            ASSERT_FALSE(final.empty()) << position << ", " << go;
            EXPECT_GE(number(final, "depth"), shown) << position << ", " << go << ": " << final;
            EXPECT_LE(number(final, "depth"), begun) << position << ", " << go << ": " << final;
        }
}

// A root the tables answer: every line counts at least the nodes its table
// hits were made at, and where they keep one move the short search of it
// prints one line that the answer agrees with (depth, score, counts).
TEST(UciAnswerLines, ARootTheTablesAnswerSaysSoInLinesThatAgree) {
    EngineSession engine;
    engine.send("uci");
    engine.waitFor("uciok");
    if (countLines(engine, "option name SyzygyPath") == 0) GTEST_SKIP() << "built without the Syzygy prober";
    engine.send("setoption name SyzygyPath value " + std::string(ZORV_TEST_DATA) + "/syzygy");
    testing_support::settle(engine);
    struct Case {
        const char* fen;
        const char* go;
        bool oneMove;  // the tables keep one move (the king takes the rook: a draw)
    } cases[] = {
        {"8/8/8/8/8/8/1k6/1R5K b - - 0 1", "go wtime 5000 btime 5000", true},
        {"8/8/8/8/8/8/1k6/1R5K b - - 0 1", "go movetime 200", true},
        {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "go nodes 30", false},
        {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "go movetime 300", false},
        {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "go wtime 3000 btime 3000", false},
    };
    for (const Case& c : cases) {
        const std::string context = std::string(c.fen) + ", " + c.go;
        engine.send("ucinewgame");
        engine.send(std::string("position fen ") + c.fen);
        const std::size_t mark = engine.lines().size();
        engine.send(c.go);
        ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty()) << context;
        std::vector<std::string> pvLines;
        std::string final;
        for (const std::string& line : linesAfter(engine, mark, "info ")) {
            if (line.find(" tbhits ") == std::string::npos) continue;
            EXPECT_GE(number(line, "nodes"), number(line, "tbhits")) << context << ": " << line;
            if (isPvLine(line)) pvLines.push_back(line);
            if (isAnswerLine(line)) final = line;
        }
        ASSERT_FALSE(final.empty()) << context << ": no final line with tbhits";
        EXPECT_GT(number(final, "tbhits"), 0) << context << ": " << final;
        if (!c.oneMove) continue;
        ASSERT_EQ(pvLines.size(), 1u) << context;
        EXPECT_EQ(fieldOf(pvLines[0], "depth"), fieldOf(final, "depth")) << context << ": " << pvLines[0];
        EXPECT_EQ(scoreOf(pvLines[0]), scoreOf(final)) << context;
        EXPECT_EQ(fieldOf(pvLines[0], "nodes"), fieldOf(final, "nodes")) << context;
        EXPECT_EQ(fieldOf(pvLines[0], "tbhits"), fieldOf(final, "tbhits")) << context;
    }
}
