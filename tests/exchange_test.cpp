// The exchange test on a table of small positions, each also with the
// colours exchanged and the board turned over.
#include "board/exchange.h"

#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "tests/move_reference.h"
#include "tests/test_support.h"

using namespace board;
using namespace testing_support;

namespace {

// One row of the table. Every row is written with White to move, so Black's half of the test comes
// only from mirroring. A reason that starts with dots varies the row above it.
struct ExchangeCase {
    const char* why;
    const char* fen;
    const char* move;
    // The balance the mover must at least come out with, seen from the mover's own side. Bishop
    // takes knight on d5 and is retaken by the c6 pawn: that passes at 0 but not at 50. A negative
    // margin tolerates a small loss, yet at -50 a queen for a pawn is still refused.
    int margin;
    bool expected;
};

// clang-format off
constexpr ExchangeCase exchangeCases[] = {
    {"pawn takes a knight defended by a pawn", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0, true},
    {"knight takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", 0, false},
    {"queen takes a pawn only the king defends", "8/8/3k4/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 0, false},
    {"... and a knight backs the queen up", "8/8/3k4/3p4/8/4N3/3Q4/4K3 w - - 0 1", "d2d5", 0, true},
    {"rook takes rook", "3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1d8", 0, true},
    {"nothing defends the knight", "4k3/8/8/3n4/8/8/8/3QK3 w - - 0 1", "d1d5", 0, true},
    {"rook takes a pawn a rook defends", "3rk3/8/3p4/8/8/8/3R4/4K3 w - - 0 1", "d2d6", 0, false},
    {"... with a second rook behind the first", "3rk3/8/3p4/8/8/8/3R4/3RK3 w - - 0 1", "d2d6", 0, true},
    {"rook takes a knight a bishop defends, rook behind", "4k3/8/2b5/3n4/8/3R4/8/3RK3 w - - 0 1", "d3d5", 0, true},
    {"... and a queen behind the bishop", "4k3/1q6/2b5/3n4/8/3R4/8/3RK3 w - - 0 1", "d3d5", 0, false},
    {"a discovered check may pay for anything", "4k3/2p5/3p4/8/4N3/8/8/4RK2 w - - 0 1", "e4d6", 0, true},
    {"en passant is never refused", "4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, true},
    {"the king takes", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 0, true},
    {"bishop for knight is even", "4k3/8/2p5/3n4/8/8/6B1/4K3 w - - 0 1", "g2d5", 0, true},
    {"... but not 50 better", "4k3/8/2p5/3n4/8/8/6B1/4K3 w - - 0 1", "g2d5", 50, false},
    {"queen takes a pawn a pawn defends, 50 to spare", "4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", -50, false},
    {"a knight onto a square a pawn covers", "4k3/8/8/5n2/8/1N2P3/8/4K3 w - - 0 1", "b3d4", -50, true},
    {"a knight onto a square nothing covers", "4k3/8/8/5n2/8/8/4N3/4K3 w - - 0 1", "e2g3", -50, false},
};
// clang-format on

bool exchangeOkForTurn(Move move, int margin) {
    // The colour is a template argument, so the side to move has to be turned into one of two
    // instantiations at run time.
    return current->turn == White ? exchangeOk<White>(move, margin)
                                  : exchangeOk<Black>(move, margin);
}

}  // namespace

TEST(Exchange, TableInBothColours) {
    for (const ExchangeCase& c : exchangeCases) {
        for (bool mirrored : {false, true}) {
            // Position and move text are mirrored together, since the text names squares of the
            // board it is played on.
            const std::string fen = mirrored ? mirroredFen(c.fen) : c.fen;
            const std::string text = mirrored ? mirroredMoveText(c.move) : c.move;
            setPosition(fen);
            // The score is dropped; the call is here for what it leaves on the current position,
            // so it stays between the set-up and the exchange test.
            eval::evaluate();
            // The text is converted only after the set-up because the board decides the move's
            // kind: e5d6 becomes an en-passant capture through the d6 field of its row. The margin
            // keeps its sign for both colours.
            EXPECT_EQ(exchangeOkForTurn(textToMove(text.c_str()), c.margin), c.expected)
                << c.why << ": " << fen << " " << text << " margin " << c.margin;
        }
    }
}
