// Every command a GUI may send while a search runs and while a finished
// infinite search holds its move, one row each, through the real binary;
// the protocol oracle judges each whole session, and each row says how many
// answers the final "stop" must bring and what else must show.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/engine_session.h"

using testing_support::EngineSession;

namespace {

const std::string Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Black's only move is a8b8 and the mate behind it is found at once: an
// infinite search runs out of depth in a moment and holds its move.
const std::string QuickToHold = "k7/8/1K6/8/8/8/8/7R b - - 0 1";
const std::string Other = "7k/8/8/8/8/8/8/KR6 w - - 0 1";
// Not the start: a reset that happens shows in "d" afterwards.
const std::string Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

enum class When { MidSearch, WhileHeld };

struct Row {
    const char* command;  // "" closes the input
    When when;
    int answers;           // bestmoves from the row's command to the end
    const char* fenAfter;  // what "d" shows at the end ("": the position searched)
    bool exits = false;    // the engine ends: no stop, no d
};

// Waits (20 s at most) until n lines from index from on start with prefix.
void waitForCount(EngineSession& engine, std::size_t from, const std::string& prefix, int n) {
    for (int attempt = 0; attempt < 100 && testing_support::countLines(engine, prefix, from) < n; attempt++) engine.waitFor(prefix, 200);
}

std::string describe(const Row& row) {
    return std::string(*row.command ? row.command : "end of input") +
           (row.when == When::MidSearch ? ", mid-search" : ", while a move is held");
}

}  // namespace

TEST(UciCommandsBetween, EachCommandMidSearchAndWhileHeld) {
    const Row rows[] = {
        {"position fen 7k/8/8/8/8/8/8/KR6 w - - 0 1", When::MidSearch, 1, ""},
        {"position fen 7k/8/8/8/8/8/8/KR6 w - - 0 1", When::WhileHeld, 0, "7k/8/8/8/8/8/8/KR6 w - - 0 1"},
        {"go depth 3", When::MidSearch, 1, ""},
        {"go depth 3", When::WhileHeld, 1, ""},
        {"d", When::MidSearch, 1, ""},
        {"d", When::WhileHeld, 1, ""},
        {"eval", When::MidSearch, 1, ""},
        {"eval", When::WhileHeld, 1, ""},
        {"bench 2", When::MidSearch, 1, ""},
        {"bench 2", When::WhileHeld, 0, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"setoption name Hash value 2", When::MidSearch, 1, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"setoption name Hash value 2", When::WhileHeld, 1, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"setoption name Threads value 2", When::MidSearch, 1, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"setoption name Threads value 2", When::WhileHeld, 1, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"setoption name MultiPV value 2", When::MidSearch, 1, ""},
        {"setoption name MultiPV value 2", When::WhileHeld, 1, ""},
        {"setoption name Clear Hash", When::MidSearch, 1, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"setoption name Clear Hash", When::WhileHeld, 1, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"ucinewgame", When::MidSearch, 1, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"ucinewgame", When::WhileHeld, 1, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"isready", When::MidSearch, 1, ""},
        {"isready", When::WhileHeld, 1, ""},
        {"stop", When::MidSearch, 1, ""},
        {"stop", When::WhileHeld, 1, ""},
        {"ponderhit", When::MidSearch, 1, ""},
        {"ponderhit", When::WhileHeld, 1, ""},
        {"quit", When::MidSearch, 0, "", true},
        {"quit", When::WhileHeld, 0, "", true},
        {"", When::MidSearch, 0, "", true},
        {"", When::WhileHeld, 0, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row));
        EngineSession engine;
        const bool held = row.when == When::WhileHeld;
        engine.send("position fen " + (held ? QuickToHold : Kiwipete));
        engine.send("go infinite");
        if (held) {
            ASSERT_FALSE(engine.waitFor("info depth 63", 30000).empty());
            ASSERT_TRUE(testing_support::waitUntilEnded(engine));
        } else {
            ASSERT_FALSE(engine.waitFor("info depth 4", 30000).empty());
        }
        const std::size_t mark = engine.lines().size();
        if (*row.command)
            engine.send(row.command);
        else
            engine.closeInput();
        if (row.exits) {
            EXPECT_EQ(engine.finish(), 0);
            EXPECT_EQ(testing_support::countLines(engine, "bestmove", mark), 0);
            continue;
        }
        const std::string command = row.command;
        // A search that goes on shows a few more lines, each judged by the oracle.
        if (!held) engine.waitFor("info depth 8", 1500);
        if (command.rfind("bench", 0) == 0 && held) {
            ASSERT_FALSE(engine.waitFor("Nodes searched", 30000).empty());
        }
        if (command.rfind("go depth", 0) == 0 && held) waitForCount(engine, mark, "bestmove", 1);
        engine.send("isready");
        ASSERT_EQ(engine.waitFor("readyok", 20000), "readyok");
        // The search goes on (or holds its move) until "stop"; "ponderhit"
        // and "stop" themselves may have answered already.
        if (command != "stop" && command != "ponderhit") {
            EXPECT_EQ(testing_support::countLines(engine, "bestmove", mark), command.rfind("go depth", 0) == 0 && held ? 1 : 0);
        }
        engine.send("stop");
        waitForCount(engine, mark, "bestmove", row.answers);
        // Mid-search, "d", "eval" and "bench" are ignored: nothing of theirs shows.
        if (!held && (command == "d" || command == "eval" || command.rfind("bench", 0) == 0)) {
            EXPECT_EQ(testing_support::countLines(engine, "Fen:", mark), 0);
            EXPECT_EQ(testing_support::countLines(engine, "eval ", mark), 0);
            EXPECT_EQ(testing_support::countLines(engine, "Nodes searched", mark), 0);
        }
        engine.send("d");
        EXPECT_EQ(engine.waitFor("Fen:"), "Fen: " + (*row.fenAfter ? std::string(row.fenAfter) : held ? QuickToHold : Kiwipete));
        engine.send("isready");
        ASSERT_EQ(engine.waitFor("readyok", 20000), "readyok");
        EXPECT_EQ(testing_support::countLines(engine, "bestmove", mark), row.answers);
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
    }
}
