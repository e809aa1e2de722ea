// Won endings played out through the binary with the tables loaded: the
// engine plays both sides, and the win must come as fast as the tables
// allow, not at the last move the fifty-move rule leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/legal_moves.h"
#include "board/position.h"
#include "tablebases/tablebases.h"
#include "tests/engine_session.h"
#include "tests/move_reference.h"
#include "tests/test_support.h"

using testing_support::EngineSession;
using testing_support::moveOf;

namespace {

const std::string Tables = std::string(ZORV_TEST_DATA) + "/syzygy";

struct Ending {
    const char* fen;
    int dtz;  // plies to the next capture, pawn move or mate, as the tables' own prober gives it
};

}  // namespace

TEST(UciTablebasePlay, WonEndingsEndWithinTheirDistanceToZeroing) {
    if (!tb::available()) GTEST_SKIP() << "built without the Syzygy prober";
    // A zeroing move, played the fastest way, comes within dtz plies
    // whatever the defence: every such move of the winner takes the count
    // down by two with the defender's reply.
    const Ending endings[] = {
        {"8/2N5/1K6/8/8/3B4/8/6k1 w - - 0 1", 40},  // king, bishop and knight: the zeroing move is the mate
        {"2Q4K/8/8/8/8/8/k2r4/8 w - - 0 1", 47},    // queen against rook: the rook is won
        {"8/8/8/8/2k5/8/1R6/3K4 w - - 0 1", 25},    // rook: the mate
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.fen);
        EngineSession engine;
        engine.send("setoption name SyzygyPath value " + Tables);
        std::vector<std::string> moves;
        testing_support::setPosition(e.fen);
        const int men = board::popCount(board::occupancy());
        bool zeroed = false;
        while (!zeroed && int(moves.size()) <= e.dtz) {
            std::string line = "position fen " + std::string(e.fen);
            if (!moves.empty()) line += " moves";
            for (const std::string& m : moves) line += " " + m;
            engine.send(line);
            engine.send("go depth 6");
            const std::string move = moveOf(engine.waitFor("bestmove"));
            ASSERT_NE(move, "");
            ASSERT_NE(move, "0000") << "no move before the ending was decided";
            moves.push_back(move);
            testing_support::playOnRoot(move);
            // A capture, or a side without a legal move (the defender mated).
            zeroed = board::popCount(board::occupancy()) < men || testing_support::referenceLegalMoves().empty();
        }
        EXPECT_TRUE(zeroed) << "not decided within " << e.dtz << " plies";
        if (testing_support::referenceLegalMoves().empty()) {
            EXPECT_TRUE(testing_support::sideToMoveInCheck()) << "stalemate after " << moves.size() << " plies";
        }
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
    }
}
