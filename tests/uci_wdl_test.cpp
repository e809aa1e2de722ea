// "UCI_ShowWDL" through the real binary: with it on, every line with a
// score gives its win, draw and loss chances right after the score and its
// bound word, per mille adding up to 1000, on the side the score favours;
// a mate is certain either way; with it off no line has them. Also the
// protocol oracle's reading of the three numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine_session.h"
#include "tests/protocol_oracle.h"

using testing_support::EngineSession;

namespace {

// Splitting on whitespace drops runs of blanks, so no word is empty and a field's index depends
// only on the words before it.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The explicit test for empty is needed because find_first_not_of returns npos for an empty string
// too. A sign is not a digit, so "-1" is no count and the numbers read through this check cannot
// be negative.
bool isCount(const std::string& w) {
    return !w.empty() && w.find_first_not_of("0123456789") == std::string::npos;
}

// A line's score and what follows it.
struct Scored {
    std::string kind;  // "cp" or "mate"
    int value = 0;
    bool chancesInPlace = false;  // "wdl" and three counts right after the score and its bound word
    int win = 0, draw = 0, loss = 0;
};

// False for a line without a score.
bool readScored(const std::string& line, Scored& out) {
    const std::vector<std::string> w = wordsOf(line);
    std::size_t i = 0;
    while (i < w.size() && w[i] != "score") i++;
    // One test covers both a line without "score", where i has reached w.size(), and a "score"
    // that lacks its kind or its value. On this path out is left untouched.
    if (i + 2 >= w.size()) return false;
    out = Scored{};
    out.kind = w[i + 1];
    out.value = std::atoi(w[i + 2].c_str());
    i += 3;
    if (i < w.size() && (w[i] == "upperbound" || w[i] == "lowerbound")) i++;
    // The length test comes first, so the words are indexed only when they exist. For "score cp 31
    // wdl 412 501", i is 3 of 6 words, and 3 + 3 < 6 fails: the chances do not count as in place.
    if (i + 3 < w.size() && w[i] == "wdl" && isCount(w[i + 1]) && isCount(w[i + 2]) && isCount(w[i + 3])) {
        out.chancesInPlace = true;
        out.win = std::atoi(w[i + 1].c_str());
        out.draw = std::atoi(w[i + 2].c_str());
        out.loss = std::atoi(w[i + 3].c_str());
    }
    // A score without chances still returns true, with chancesInPlace false and three zeros, so
    // that the caller sees the line and fails it rather than skipping it.
    return true;
}

// This looks anywhere in the line, unlike readScored, so it also catches chances that stand in the
// wrong place.
bool hasChances(const std::string& line) { return line.find(" wdl") != std::string::npos; }

// Checks every scored line from index mark on; returns the last one read
// (the answer's line).
Scored checkScoredLines(const EngineSession& engine, std::size_t mark, const std::string& what) {
    // Keeps its defaults, an empty kind and zero chances, if no scored line turns up. The checks
    // below are all EXPECT: an ASSERT cannot be used in a function that returns a value.
    Scored last;
    int scored = 0;
    for (std::size_t i = mark; i < engine.lines().size(); i++) {
        const std::string& line = engine.lines()[i];
        Scored s;
        if (line.rfind("info", 0) != 0 || !readScored(line, s)) {
            EXPECT_FALSE(hasChances(line)) << what << ": chances without a score: " << line;
            continue;
        }
        scored++;
        last = s;
        EXPECT_TRUE(s.chancesInPlace) << what << ": " << line;
        EXPECT_EQ(s.win + s.draw + s.loss, 1000) << what << ": " << line;
        if (s.kind == "mate") {
            // With the sum already held to 1000 and no negative counts, 1000 on one side forces
            // the other two to zero. A mate value of 0 or less counts as a loss.
            EXPECT_EQ(s.value > 0 ? s.win : s.loss, 1000) << what << ": " << line;
        } else {
            // The chances lean the score's way, and only that way.
            const int lean = s.win > s.loss ? 1 : s.win < s.loss ? -1 : 0;
            // A score of 3 with chances 100 800 100 passes, since the small edge is lost in
            // rounding. A score of 0 with 101 800 99 fails, and so does any lean against the sign
            // of the score.
            const int sign = s.value > 0 ? 1 : s.value < 0 ? -1 : 0;
            // Even chances may round from a small edge, never from none.
            EXPECT_TRUE(lean == sign || (lean == 0 && sign != 0)) << what << ": " << line;
        }
    }
    // Without this, a search that printed no score at all would pass every check in the loop.
    EXPECT_GT(scored, 0) << what;
    return last;
}

}  // namespace

TEST(UciWdl, ScoredLinesCarryChancesOnTheSideTheScoreFavours) {
    // The outcome is meant for the side to move, not for White: "an endgame a queen up" has
    // White's extra queen but Black to move, so it expects Losing.
    enum Expect { Any, Winning, Losing, Mates, Mated };
    const struct {
        const char* what;
        const char* position;
        Expect expect;
    } cases[] = {
        {"the start", "position startpos", Any},
        {"a rook up, to move", "position fen 1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk - 0 1", Winning},
        {"a rook down, to move", "position fen 1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQk - 0 1", Losing},
        {"a queen down, to move", "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", Losing},
        {"an endgame a queen up", "position fen 4k3/8/8/8/8/8/3Q4/4K3 b - - 0 1", Losing},
        {"mate in two", "position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", Mates},
        // The only move, Kb8, meets Rh8.
        {"mated in one", "position fen k7/8/1K6/8/8/8/8/7R b - - 0 1", Mated},
    };
    // One process serves all cases and the option is sent once, so the chances must also outlast
    // each "ucinewgame".
    EngineSession engine;
    // The option's name in any case.
    engine.send("setoption name uci_showwdl value true");
    for (const auto& c : cases) {
        engine.send("ucinewgame");
        engine.send(c.position);
        testing_support::settle(engine);
        // Taken after settling and before "go", so that lines already received are not checked as
        // part of this search.
        const std::size_t mark = engine.lines().size();
        engine.send("go depth 8");
        ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty()) << c.what;
        const Scored answer = checkScoredLines(engine, mark, c.what);
        const std::string final = testing_support::lastFinalLine(engine);
        switch (c.expect) {
            case Any: break;
            case Winning: EXPECT_GT(answer.win, answer.loss) << c.what << ": " << final; break;
            case Losing: EXPECT_GT(answer.loss, answer.win) << c.what << ": " << final; break;
            case Mates:
                // One string compares the kind and all three counts at once. The sign of the mate
                // is pinned by checkScoredLines, which wants the 1000 on the winning side only for
                // a positive value.
                EXPECT_EQ(answer.kind + " " + std::to_string(answer.win) + " " + std::to_string(answer.draw) + " " +
                              std::to_string(answer.loss),
                          "mate 1000 0 0")
                    << final;
                break;
            case Mated:
                EXPECT_EQ(answer.kind + " " + std::to_string(answer.win) + " " + std::to_string(answer.draw) + " " +
                              std::to_string(answer.loss),
                          "mate 0 0 1000")
                    << final;
                break;
        }
    }
}

// Level positions at the depth a GUI reaches in a second: in the engine's
// own games at 10+0.1 most games from a level position are drawn, and the
// side a few centipawns up wins far fewer than half of them. The chances
// say so: the draw the largest share, and neither side's win near even.
TEST(UciWdl, LevelPositionsAreMostlyDrawn) {
    const struct {
        const char* what;
        const char* position;
    } cases[] = {
        {"the start", "position startpos"},
        {"a symmetrical opening", "position startpos moves e2e4 e7e5 g1f3 b8c6"},
        // A rook ending with equal pawns on one wing.
        {"a level rook ending", "position fen 6k1/5pp1/7p/8/8/7P/r4PP1/3R2K1 w - - 0 1"},
    };
    EngineSession engine;
    engine.send("setoption name UCI_ShowWDL value true");
    for (const auto& c : cases) {
        engine.send("ucinewgame");
        engine.send(c.position);
        testing_support::settle(engine);
        const std::size_t mark = engine.lines().size();
        engine.send("go depth 12");
        ASSERT_FALSE(engine.waitFor("bestmove", 60000).empty()) << c.what;
        const Scored answer = checkScoredLines(engine, mark, c.what);
        const std::string final = testing_support::lastFinalLine(engine);
        // The positions are level: a score far from it would test the
        // search, not the chances.
        ASSERT_EQ(answer.kind, "cp") << c.what << ": " << final;
        ASSERT_LE(std::abs(answer.value), 40) << c.what << ": " << final;
        EXPECT_GT(answer.draw, answer.win) << c.what << ": " << final;
        EXPECT_GT(answer.draw, answer.loss) << c.what << ": " << final;
        EXPECT_GE(answer.draw, 450) << c.what << ": " << final;
        EXPECT_LE(answer.win, 350) << c.what << ": " << final;
        EXPECT_LE(answer.loss, 350) << c.what << ": " << final;
    }
}

TEST(UciWdl, MultiPvLinesCarryChancesToo) {
    EngineSession engine;
    engine.send("setoption name UCI_ShowWDL value true");
    engine.send("setoption name MultiPV value 3");
    engine.send("position fen 1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk - 0 1");
    testing_support::settle(engine);
    const std::size_t mark = engine.lines().size();
    engine.send("go depth 6");
    ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty());
    checkScoredLines(engine, mark, "MultiPV 3");
    int third = 0;
    for (std::size_t i = mark; i < engine.lines().size(); i++)
        third += engine.lines()[i].rfind("info multipv 3 ", 0) == 0;
    // The shared check is content with a single scored line, so the third one has to be counted
    // separately. The space after the 3 in the prefix keeps out numbers such as 30.
    EXPECT_GT(third, 0) << "no third line";
}

TEST(UciWdl, OffByDefaultAndOnceTurnedOffAgain) {
    // The order matters: the steps share one engine, and each starts from the setting the previous
    // one left. The first must stay first, since it tests the default.
    const struct {
        const char* setting;  // "" for none
        bool shown;
    } steps[] = {
        {"", false},
        {"setoption name UCI_ShowWDL value true", true},
        {"setoption name UCI_ShowWDL value false", false},
        {"setoption name UCI_SHOWWDL value true", true},
        {"setoption name ucI_showWDL value false", false},
    };
    EngineSession engine;
    engine.send("uci");
    EXPECT_FALSE(engine.waitFor("option name UCI_ShowWDL type check default false").empty());
    engine.send("position fen 4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1");
    for (const auto& step : steps) {
        // An empty setting sends nothing, not even a blank line.
        if (*step.setting) engine.send(step.setting);
        testing_support::settle(engine);
        const std::size_t mark = engine.lines().size();
        engine.send("go depth 7");
        ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty()) << step.setting;
        if (step.shown) {
            checkScoredLines(engine, mark, step.setting);
            continue;
        }
        int scored = 0;
        for (std::size_t i = mark; i < engine.lines().size(); i++) {
            scored += engine.lines()[i].find(" score ") != std::string::npos;
            EXPECT_FALSE(hasChances(engine.lines()[i])) << step.setting << ": " << engine.lines()[i];
        }
        // Shows that the search did print scores, so the absence of chances above means something.
        EXPECT_GT(scored, 0) << step.setting;
    }
}

// The oracle reads "wdl" and three counts after a score and its bound
// word, and nothing else as chances.
TEST(UciWdlOracle, ReadsChancesOnlyAfterAScore) {
    // The well-formed rows add up to 1000. So does the bad row 412 -1 589, which a check of the
    // sum alone would let through.
    const struct {
        const char* line;
        bool wellFormed;
    } cases[] = {
        {"info depth 3 seldepth 5 score cp 31 wdl 412 501 87 nodes 90 nps 900 time 10 pv e2e4", true},
        {"info depth 3 seldepth 5 score cp -31 upperbound wdl 87 501 412 nodes 90 pv e2e4", true},
        {"info multipv 2 depth 3 score mate 2 wdl 1000 0 0 nodes 90 pv e2e4", true},
        {"info depth 3 nodes 90 score mate -1 wdl 0 0 1000 time 10", true},
        {"info depth 3 nodes 90 score cp 31 lowerbound wdl 400 500 100", true},
        {"info depth 3 score cp 31 wdl 412 501 nodes 90 pv e2e4", false},
        {"info depth 3 score cp 31 wdl 412 501", false},
        {"info depth 3 score cp 31 wdl 412 -1 589 nodes 90", false},
        {"info depth 3 score cp 31 wdl a b c nodes 90", false},
        {"info depth 3 score cp 31 wdl 412 501 87 1 nodes 90", false},
        {"info depth 3 wdl 412 501 87 score cp 31 nodes 90", false},
        {"info depth 3 score cp 31 nodes 90 wdl 412 501 87", false},
        {"info depth 3 score cp 31 wdl 412 501 87 upperbound nodes 90", false},
    };
    for (const auto& c : cases) {
        // A new oracle for each line keeps the faults of one row from being charged to the next.
        testing_support::ProtocolOracle oracle;
        oracle.received(c.line);
        // The message tests for empty faults again because a bad line that was accepted leaves no
        // first fault to print.
        EXPECT_EQ(oracle.faults().empty(), c.wellFormed)
            << c.line << (oracle.faults().empty() ? "" : ": " + oracle.faults()[0]);
    }
}
