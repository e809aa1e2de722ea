// Time limits through the real binary, with bounds wide enough for a loaded
// machine: they catch a limit that is not kept, not a slow one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/engine_session.h"

using testing_support::EngineSession;
using testing_support::msSince;

using Clock = std::chrono::steady_clock;

TEST(UciTimeLimits, MovetimeIsKept) {
    EngineSession engine;
    engine.send("position startpos");
    testing_support::settle(engine);  // as a GUI does before it starts the clock
    const auto start = Clock::now();
    engine.send("go movetime 1000");
    ASSERT_FALSE(engine.waitFor("bestmove", 10000).empty());
    const long long took = msSince(start);
    EXPECT_GE(took, 900);
    EXPECT_LE(took, 3000);
}

TEST(UciTimeLimits, AClockIsNeverOverrun) {
    // 60 s left: the hard limit is a third of what stays after a second's reserve.
    EngineSession engine;
    engine.send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    testing_support::settle(engine);  // as a GUI does before it starts the clock
    const auto start = Clock::now();
    engine.send("go wtime 60000 btime 60000");
    ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty());
    EXPECT_LE(msSince(start), (60000 - 1000) / 3 + 1000);
}

TEST(UciTimeLimits, MoveOverheadIsClampedAndAClockItEatsStillAnswers) {
    EngineSession engine;
    const struct {
        const char* value;
        const char* told;  // "" when the value is taken as it is
    } rows[] = {
        {"99999", "info string Move Overhead 99999 is out of range 0..5000; 5000 is used"},
        {"-5", "info string Move Overhead -5 is out of range 0..5000; 0 is used"},
        {"5000", ""},
    };
    for (const auto& row : rows) {
        const std::size_t mark = engine.lines().size();
        engine.send(std::string("setoption name move overhead value ") + row.value);
        testing_support::settle(engine);
        int told = 0;
        for (std::size_t i = mark; i < engine.lines().size(); i++)
            told += engine.lines()[i].rfind("info string", 0) == 0;
        if (row.told[0]) {
            EXPECT_EQ(told, 1) << row.value;
            EXPECT_EQ(testing_support::countLines(engine, row.told, mark), 1) << row.value;
        } else {
            EXPECT_EQ(told, 0) << row.value;
        }
    }
    // A margin larger than the whole clock leaves the clock's floor, not
    // nothing: the search still answers with a move.
    engine.send("position startpos");
    engine.send("go wtime 30 btime 30");
    const std::string answer = engine.waitFor("bestmove", 10000);
    ASSERT_FALSE(answer.empty());
    EXPECT_NE(testing_support::moveOf(answer), "0000");
}

// The lag of every move to come is the GUI's, not the engine's: on a short
// clock with a small increment the same four searches take a clearly
// smaller part of it as the overhead grows. Each is a fresh search (new
// game), timed from "go" to "bestmove" as a GUI times it; the figures are
// compared with each other, so a slow machine slows them alike.
TEST(UciTimeLimits, MoveOverheadShortensEveryMove) {
    const char* positions[] = {
        "startpos",
        "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "fen 2r3k1/1q1nbppp/r3p3/3pP3/pPpP4/P1Q2N2/2RN1PPP/2R4K b - b3 0 23",
    };
    EngineSession engine;
    auto thinkTime = [&](int overhead) {
        engine.send("setoption name Move Overhead value " + std::to_string(overhead));
        long long total = 0;
        for (const char* position : positions) {
            engine.send("ucinewgame");
            engine.send(std::string("position ") + position);
            testing_support::settle(engine);
            const auto start = Clock::now();
            engine.send("go wtime 5000 btime 5000 winc 50 binc 50");
            EXPECT_FALSE(engine.waitFor("bestmove", 10000).empty()) << position;
            total += msSince(start);
        }
        return total;
    };
    const long long none = thinkTime(0);
    const long long some = thinkTime(200);
    // 4000 ms after the reserve share 29 moves' thinking and their lag: at
    // 200 ms a move the increments cannot pay it, and each move gets a
    // small part of the clock.
    EXPECT_LT(2 * some, none) << "overhead 0: " << none << " ms, 200: " << some << " ms";
}

TEST(UciTimeLimits, ASingleLegalMoveAnswersAtOnce) {
    EngineSession engine;
    // From a real game: the king's only way out of check, in a full middlegame.
    engine.send("position fen rnb1k1nr/1pqppQ1p/2p2ppb/p5N1/1P6/N1P5/P2PPPPP/R1B1KB1R b KQkq - 3 7");
    testing_support::settle(engine);  // as a GUI does before it starts the clock
    const auto start = Clock::now();
    engine.send("go wtime 60000 btime 60000");
    ASSERT_FALSE(engine.waitFor("bestmove", 10000).empty());
    // The soft limit would be some two seconds; the answer comes from one
    // short search of two plies.
    EXPECT_LE(msSince(start), 1000);
    EXPECT_EQ(testing_support::lastFinalLine(engine).rfind("info depth 2 nodes ", 0), 0u)
        << testing_support::lastFinalLine(engine);
}

TEST(UciTimeLimits, PonderingAnswersOnlyAfterPonderhit) {
    EngineSession engine;
    engine.send("position startpos moves e2e4");
    engine.send("go ponder wtime 3000 btime 3000");
    EXPECT_EQ(engine.waitFor("bestmove", 1500), "") << "a bestmove while pondering";
    engine.send("ponderhit");
    EXPECT_FALSE(engine.waitFor("bestmove", 10000).empty());
}

TEST(UciTimeLimits, ANodeLimitHoldsInEveryKindOfNode) {
    // The first iteration of each searches its moves with principal-variation,
    // evasion and quiescence nodes only: the count (and the clock, checked at
    // the same points) must be looked at there too, not only in scout nodes.
    const char* positions[] = {
        "startpos",
        // In check, with queens: evasions and checks all the way down.
        "fen 8/8/8/8/QP6/2q2K2/Pk6/8 w - - 17 94",
        // Captures everywhere.
        "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "fen 2r3k1/1q1nbppp/r3p3/3pP3/pPpP4/P1Q2N2/2RN1PPP/2R4K b - b3 0 23",
    };
    for (const char* position : positions) {
        EngineSession engine;
        engine.send(std::string("position ") + position);
        engine.send("go nodes 20");
        ASSERT_FALSE(engine.waitFor("bestmove", 10000).empty()) << position;
        const long long nodes = testing_support::nodesIn(testing_support::lastFinalLine(engine));
        // The count is published every 16 nodes: it ends at most 16 past the
        // limit, and a couple more for the moves made between two nodes.
        EXPECT_GE(nodes, 20) << position;
        EXPECT_LE(nodes, 20 + 18) << position;
    }
}
