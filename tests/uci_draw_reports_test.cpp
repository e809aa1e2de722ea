// Draws by rule in what the engine plays and reports, through the binary:
// a stored line that walks into a repetition of the game is searched again,
// and no reported line goes on past a draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine_session.h"
#include "tests/test_support.h"

using testing_support::EngineSession;
using testing_support::moveOf;

namespace {

// White a rook up; no pawn and no capture in reach, so every first move
// can be taken back.
const std::string Won = "4k3/8/2n5/8/8/8/3N4/R3K3 w - - 0 1";

std::string reversed(const std::string& move) { return move.substr(2, 2) + move.substr(0, 2); }

// The game from Won that plays first, a knight move, first taken back and
// the knight move taken back: Won again, with first's position behind it.
std::vector<std::string> gameThrough(const std::string& first) {
    for (const char* knight : {"c6b4", "c6a5", "c6e5", "c6e7"}) {
        const std::vector<std::string> game = {first, knight, reversed(first), reversed(knight)};
        bool legal = true;
        for (std::size_t i = 0; i < game.size() && legal; i++)
            legal = testing_support::isLegalAfter(Won, {game.begin(), game.begin() + long(i)}, game[i]);
        if (legal) return game;
    }
    return {};
}

std::string joined(const std::vector<std::string>& moves) {
    std::string text;
    for (const std::string& m : moves) text += " " + m;
    return text;
}

std::string lastFinalLineFrom(const EngineSession& engine, std::size_t mark) {
    std::string last;
    for (std::size_t i = mark; i < engine.lines().size(); i++)
        if (testing_support::isFinalLine(engine.lines()[i])) last = engine.lines()[i];
    return last;
}

}  // namespace

TEST(UciDrawReports, StoredLineIntoARepetitionIsSearchedAgain) {
    // A deep search stores Won's line; a short clock then takes it at once,
    // without a node searched. Where its first move repeats a position of
    // the game, the stored score is wrong (the line is a draw): search.
    for (const bool repeats : {false, true}) {
        EngineSession engine;
        engine.send("position fen " + Won);
        engine.send("go depth 16");
        const std::string first = moveOf(engine.waitFor("bestmove", 60000));
        const std::vector<std::string> game = gameThrough(first);
        ASSERT_FALSE(game.empty()) << first;

        const std::size_t mark = engine.lines().size();
        engine.send("position fen " + Won + (repeats ? " moves" + joined(game) : ""));
        engine.send("go wtime 3000 btime 3000");
        const std::string answer = moveOf(engine.waitFor("bestmove", 30000));
        const std::string last = lastFinalLineFrom(engine, mark);
        if (!repeats) {
            // The instant answer itself stays.
            EXPECT_EQ(testing_support::nodesIn(last), 0) << last;
            EXPECT_EQ(answer, first);
        } else {
            EXPECT_GT(testing_support::nodesIn(last), 0) << "an instant answer into a repetition: " << last;
            EXPECT_NE(answer, first) << "a won game given away to a repetition";
        }
    }
}

TEST(UciDrawReports, NoLineGoesOnPastARepetition) {
    // In the game that has been through first's position, first repeats it:
    // every line that starts with it ends with it.
    EngineSession engine;
    engine.send("position fen " + Won);
    engine.send("go depth 12");
    const std::string first = moveOf(engine.waitFor("bestmove", 60000));
    const std::vector<std::string> game = gameThrough(first);
    ASSERT_FALSE(game.empty()) << first;
    const std::size_t mark = engine.lines().size();
    engine.send("position fen " + Won + " moves" + joined(game));
    engine.send("go depth 8 searchmoves " + first);
    ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty());
    int lines = 0;
    for (std::size_t i = mark; i < engine.lines().size(); i++) {
        const std::string& line = engine.lines()[i];
        const std::size_t pv = line.find(" pv ");
        if (pv == std::string::npos) continue;
        lines++;
        EXPECT_EQ(line.substr(pv + 4), first) << line;
    }
    EXPECT_GT(lines, 0);
    EXPECT_EQ(moveOf(engine.lines().back()), first);
    EXPECT_EQ(engine.lines().back(), "bestmove " + first) << "a ponder move after the draw";
}
