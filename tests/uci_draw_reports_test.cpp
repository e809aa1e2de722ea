// Draws by rule in what the engine plays and reports, through the binary:
// a stored line that walks into a repetition of the game is searched again,
// and no reported line goes on past a draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine_session.h"
#include "tests/protocol_oracle.h"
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

TEST(UciDrawReports, NoLineGoesOnPastTheFiftyMoveRule) {
    // From a clock of 97, three quiet plies draw the game: a line may go
    // on only through a capture or a pawn move before that. The protocol
    // oracle plays every reported line and counts the clock.
    for (const char* clock : {"97", "99", "100", "120"}) {
        EngineSession engine;
        engine.send("position fen 4k3/8/2n5/8/8/8/3N4/R3K3 w - - " + std::string(clock) + " 80");
        engine.send("go depth 10");
        ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty());
        testing_support::settle(engine);
        EXPECT_TRUE(engine.protocol().faults().empty()) << clock << ": " << engine.protocol().faults().front();
        // At the root the game may already be drawn: the engine still
        // names the move it plays, and no more.
        if (std::atoi(clock) >= 100) {
            for (const std::string& line : engine.lines()) {
                const std::size_t pv = line.find(" pv ");
                if (pv == std::string::npos) continue;
                EXPECT_EQ(line.find(' ', pv + 4), std::string::npos) << line;
            }
        }
    }
}

TEST(ProtocolOracleDraws, FindsALinePastTheFiftyMoveRule) {
    // The oracle itself: a line with a quiet move after the hundredth ply.
    testing_support::ProtocolOracle oracle;
    oracle.sent("position fen 4k3/8/2n5/8/8/8/3N4/R3K3 w - - 99 80");
    oracle.sent("go depth 3");
    oracle.received("info depth 3 seldepth 3 score cp 400 nodes 100 nps 1000 hashfull 0 time 1 pv e1f2 e8e7");
    oracle.received("info depth 3 nodes 100 score cp 400 time 1");
    oracle.received("bestmove e1f2");
    ASSERT_EQ(oracle.faults().size(), 1u);
    EXPECT_NE(oracle.faults()[0].find("fifty-move"), std::string::npos) << oracle.faults()[0];
    // One move fewer is a line that ends at the draw.
    testing_support::ProtocolOracle fine;
    fine.sent("position fen 4k3/8/2n5/8/8/8/3N4/R3K3 w - - 99 80");
    fine.sent("go depth 3");
    fine.received("info depth 3 seldepth 3 score cp 0 nodes 100 nps 1000 hashfull 0 time 1 pv e1f2");
    fine.received("info depth 3 nodes 100 score cp 0 time 1");
    fine.received("bestmove e1f2");
    EXPECT_TRUE(fine.faults().empty()) << fine.faults().front();
}
