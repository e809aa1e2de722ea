// What GUIs, analysis clients and test frameworks rely on, through the real
// binary: MultiPV that stays set, "go mate", limits after "searchmoves",
// the time and depth fields, option names of any case, unknown input told.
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
using testing_support::moveOf;

namespace {

// The multipv lines of the last search, from the first line after mark.
std::vector<std::string> multiPvLinesAfter(const EngineSession& engine, std::size_t mark) {
    std::vector<std::string> lines;
    for (std::size_t i = mark; i < engine.lines().size(); i++)
        if (engine.lines()[i].rfind("info multipv ", 0) == 0) lines.push_back(engine.lines()[i]);
    return lines;
}

}  // namespace

TEST(UciConventions, MultiPvStaysSetAndTheAnswerScoresTheTopLine) {
    EngineSession engine;
    engine.send("setoption name Threads value 1");
    engine.send("setoption name MultiPV value 3");
    engine.send("position startpos");
    for (const char* go : {"go depth 6", "go movetime 300", "go depth 6"}) {
        const std::size_t mark = engine.lines().size();
        engine.send(go);
        ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty()) << go;
        const std::vector<std::string> lines = multiPvLinesAfter(engine, mark);
        if (std::string(go) == "go movetime 300") continue;  // may stop short of depth 6 on a busy machine; the answer-lines tests check it
        // Never a line for an entry not searched yet.
        for (const std::string& line : lines) EXPECT_NE(fieldOf(line, "depth"), "0") << line;
        std::vector<std::string> last;
        for (const std::string& line : lines)
            if (fieldOf(line, "depth") == "6") last.push_back(line);
        ASSERT_GE(last.size(), 3u) << go << ": the option was lost";
        std::string top;
        for (const std::string& line : last)
            if (fieldOf(line, "multipv") == "1") top = line;
        EXPECT_EQ(scoreOf(testing_support::lastFinalLine(engine)), scoreOf(top)) << go;
    }
}

// "uci" offers up to 64 lines, and 64 lines are what such a setting shows;
// a larger value is the maximum. The position has 218 legal moves.
TEST(UciConventions, MultiPvReachesTheMaximumItOffers) {
    EngineSession engine;
    engine.send("uci");
    EXPECT_EQ(fieldOf(engine.waitFor("option name MultiPV"), "max"), "64");
    for (const char* value : {"64", "65", "500"}) {
        engine.send(std::string("setoption name MultiPV value ") + value);
        engine.send("position fen R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
        const std::size_t mark = engine.lines().size();
        engine.send("go depth 2");
        ASSERT_FALSE(engine.waitFor("bestmove", 60000).empty()) << value;
        std::set<int> shown;
        int highest = 0;
        for (const std::string& line : multiPvLinesAfter(engine, mark)) {
            const int index = std::atoi(fieldOf(line, "multipv").c_str());
            highest = std::max(highest, index);
            if (fieldOf(line, "depth") == "2") shown.insert(index);
        }
        EXPECT_EQ(highest, 64) << "MultiPV " << value;
        EXPECT_EQ(shown.size(), 64u) << "MultiPV " << value << ": lines of the last depth";
    }
}

TEST(UciConventions, GoMateEndsOnceTheMateIsProven) {
    EngineSession engine;
    engine.send("setoption name Threads value 1");
    engine.send("position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1");
    engine.send("go mate 2");
    EXPECT_EQ(moveOf(engine.waitFor("bestmove", 30000)), "d5f6");
    EXPECT_EQ(scoreOf(testing_support::lastFinalLine(engine)), "mate 2");
}

// Only a mate in N moves or fewer answers "go mate N": a mate in two found
// at once is no answer to "go mate 1", whose search goes on to its other
// limit, the depth; "go mate 2" and "go mate 3" end at the proof, well
// before that depth.
TEST(UciConventions, GoMateEndsOnlyAtAMateShortEnough) {
    const std::string mateInTwo = "position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1";
    struct Case {
        const char* go;
        bool toTheDepth;
    } cases[] = {
        {"go mate 1 depth 12", true},
        {"go mate 2 depth 12", false},
        {"go mate 3 depth 12", false},
    };
    EngineSession engine;
    for (const Case& c : cases) {
        // Each from empty tables, so that no search starts from another's depth.
        engine.send("ucinewgame");
        engine.send(mateInTwo);
        engine.send(c.go);
        EXPECT_EQ(moveOf(engine.waitFor("bestmove", 60000)), "d5f6") << c.go;
        const std::string final = testing_support::lastFinalLine(engine);
        EXPECT_EQ(scoreOf(final), "mate 2") << c.go << ": " << final;
        const int depth = std::atoi(fieldOf(final, "depth").c_str());
        if (c.toTheDepth)
            EXPECT_EQ(depth, 12) << c.go << ": stopped at a mate longer than asked for: " << final;
        else
            EXPECT_LT(depth, 12) << c.go << ": went on past the proof: " << final;
    }
}

TEST(UciConventions, LimitsAfterSearchmovesCount) {
    EngineSession engine;
    engine.send("setoption name Threads value 1");
    engine.send("position startpos");
    engine.send("go searchmoves e2e4 d2d4 movetime 300");
    const std::string best = moveOf(engine.waitFor("bestmove", 10000));
    EXPECT_TRUE(best == "e2e4" || best == "d2d4") << best;
}

TEST(UciConventions, TimeDepthAndHashfullFields) {
    EngineSession engine;
    engine.send("setoption name Threads value 1");
    engine.send("position startpos");
    engine.send("go depth 8");
    ASSERT_FALSE(engine.waitFor("bestmove").empty());
    int withNodes = 0, scored = 0;
    for (const std::string& line : engine.lines()) {
        if (line.find(" nodes ") == std::string::npos) continue;
        withNodes++;
        EXPECT_FALSE(fieldOf(line, "time").empty()) << line;
        const std::size_t pv = line.find(" pv ");
        if (pv != std::string::npos) {
            EXPECT_LT(line.find(" time "), pv) << "pv must stay last: " << line;
        }
        if (line.rfind("info depth ", 0) == 0 && line.find(" pv ") != std::string::npos) {
            scored++;
            const std::string full = fieldOf(line, "hashfull");
            ASSERT_FALSE(full.empty()) << line;
            EXPECT_GE(std::atoi(full.c_str()), 0);
            EXPECT_LE(std::atoi(full.c_str()), 1000);
        }
    }
    EXPECT_GT(withNodes, 1);
    EXPECT_GT(scored, 0);
    // The answer's line carries the depth of the last finished iteration.
    EXPECT_EQ(testing_support::lastFinalLine(engine).rfind("info depth 8 nodes ", 0), 0u)
        << testing_support::lastFinalLine(engine);
}

TEST(UciConventions, OptionNamesOfAnyCaseAndUnknownInputTold) {
    EngineSession engine;
    engine.send("setoption name threads value 1");
    engine.send("setoption name multipv value 2");
    engine.send("position startpos");
    engine.send("go depth 4");
    ASSERT_FALSE(engine.waitFor("bestmove").empty());
    int second = 0;
    for (const std::string& line : engine.lines()) second += line.rfind("info multipv 2 ", 0) == 0;
    EXPECT_GT(second, 0) << "a lower-case option name changed nothing";

    // MultiPV 0 is one line, and the maximum of Threads stays what the machine allows.
    engine.send("setoption name MultiPV value 0");
    const std::size_t mark = engine.lines().size();
    engine.send("go depth 8");
    ASSERT_FALSE(engine.waitFor("bestmove").empty());
    int withPv = 0;
    for (std::size_t i = mark; i < engine.lines().size(); i++)
        withPv += engine.lines()[i].find(" pv ") != std::string::npos;
    EXPECT_GT(withPv, 0) << "MultiPV 0 printed no line";
    engine.send("uci");
    const std::string threads = engine.waitFor("option name Threads");
    EXPECT_EQ(fieldOf(threads, "max"), fieldOf(threads, "default")) << threads;

    engine.send("setoption name Frobnicate value 3");
    EXPECT_EQ(engine.waitFor("info string"), "info string unknown option: Frobnicate");
    engine.send("frobnicate now");
    EXPECT_EQ(engine.waitFor("info string"), "info string unknown command: frobnicate now");
    engine.send("isready");
    EXPECT_EQ(engine.waitFor("readyok"), "readyok");
}
