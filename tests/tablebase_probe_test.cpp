// The tables inside the node searches, in this process: which nodes probe
// (men, fifty-move count, castling, depth left, the limit), what a probe's
// outcome becomes (a cut by a win or a loss, an exact draw, the fifty-move
// rule as the option says) and that every probe counts a hit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/position.h"
#include "eval/evaluate.h"
#include "search/searches.h"
#include "search/search_flags.h"
#include "tablebases/tablebases.h"
#include "tests/search_support.h"
#include "tests/test_support.h"

using namespace testing_support;

namespace {

const std::string Tables = std::string(ZORV_TEST_DATA) + "/syzygy";

// Loaded for each test and unloaded after it: no other test of this
// process may meet the tables in its searches.
class TablebaseProbe : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tb::available()) GTEST_SKIP() << "built without the Syzygy prober";
        saved = tb::options;
        tb::load(Tables.c_str(), false);
        ASSERT_EQ(tb::largest, 5);
    }
    void TearDown() override {
        if (!tb::available()) return;
        tb::options = saved;
        tb::load("", false);
        tb::rootRanking = {};
    }

    tb::Options saved;
};

struct Searched {
    int value;
    std::uint64_t nodes, hits;
};

// The scout search (a null window at beta) or the PV search (the window
// beta - 200 .. beta) of fen's root, from fresh tables.
Searched searchRoot(const char* fen, int beta, int depth, bool pv) {
    freshSearchState();
    setPosition(fen);
    const std::uint64_t nodes = board::nodeCount, hits = tb::ownHits();
    int v;
    if (pv) {
        board::current = board::positionStack;
        eval::evaluate();
        v = board::current->turn == board::White ? search::pvSearch<board::White>(beta - 200, beta, depth, 0)
                                                 : search::pvSearch<board::Black>(beta - 200, beta, depth, 0);
    } else {
        v = scoutAtRoot(beta, depth, search::ProbeInQuiescence);
    }
    return {v, board::nodeCount - nodes, tb::ownHits() - hits};
}

}  // namespace

TEST_F(TablebaseProbe, OutcomesSettleTheNodeWhereTheWindowAllows) {
    // Outcomes as the tables' own prober gives them.
    struct Case {
        const char* fen;
        int beta;
        int value;  // what the node returns at ply 0
    };
    const Case cases[] = {
        {"8/8/8/8/8/8/4k3/KQ6 w - - 0 1", 500, tb::WinValue},     // a win reaches any beta short of a mate
        {"8/8/8/8/8/8/4k3/KQ6 b - - 0 1", -500, -tb::WinValue},   // a loss falls below any beta above the mates
        {"8/8/8/8/8/2k5/8/KB6 w - - 0 1", 300, 0},                // a draw is exactly 0 whatever the window
        {"8/8/8/8/8/2k5/8/KB6 w - - 0 1", -300, 0},
        {"k7/8/8/8/8/8/P7/4K3 w - - 0 1", 50, 0},                 // a rook pawn against the king in its corner
        {"8/8/8/2rk4/8/8/8/K3Q3 b - - 0 1", 100, -tb::WinValue},  // queen against rook, the rook's side to move
    };
    for (const bool pv : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fen) + (pv ? " (PV)" : " (scout)"));
            const Searched s = searchRoot(c.fen, c.beta, 8, pv);
            EXPECT_EQ(s.value, c.value);
            EXPECT_EQ(s.nodes, 0u) << "the probe comes before any move is made";
            EXPECT_EQ(s.hits, 1u);
        }
    }
}

TEST_F(TablebaseProbe, OnlyNodesTheTablesCanAnswerProbe) {
    const char* const won = "8/8/8/8/8/8/4k3/KQ6 w - - 0 1";
    struct Case {
        const char* what;
        const char* fen;
        int probeDepth, probeLimit, depth;
        bool probes;
    };
    const Case cases[] = {
        {"covered", won, 1, 7, 8, true},
        {"a fifty-move count above 0", "8/8/8/8/8/8/4k3/KQ6 w - - 1 1", 1, 7, 8, false},
        {"a castling right", "8/8/8/8/8/5k2/8/R3K3 w Q - 0 1", 1, 7, 8, false},
        {"a material without a table", "8/8/8/2rk4/8/8/2P5/K3Q3 w - - 0 1", 1, 7, 8, false},
        {"more men than any table", "8/1p6/8/2rk4/8/8/2P5/K3Q3 w - - 0 1", 1, 7, 8, false},
        {"the limit below the men", won, 1, 2, 8, false},
        {"the limit at the men, depth short of the probe depth", won, 5, 3, 8, false},
        {"the limit at the men, depth enough", won, 4, 3, 8, true},
        {"fewer men than the limit, whatever the depth", won, 50, 4, 8, true},
        {"limit 0", won, 1, 0, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tb::options.probeDepth = c.probeDepth;
        tb::options.probeLimit = c.probeLimit;
        tb::applyOptions();
        // Beta above any evaluation: no rule but the tables ends the node at once.
        const Searched s = searchRoot(c.fen, 5000, c.depth, false);
        // A probe at the root settles it before any move is made; the
        // searches below it may probe on their own.
        EXPECT_EQ(s.nodes == 0, c.probes) << s.nodes;
        EXPECT_EQ(s.value == tb::WinValue, c.probes) << s.value;
    }
}

TEST_F(TablebaseProbe, FiftyMoveRuleOptionDecidesCursedAndBlessed) {
    // A win the fifty-move rule turns into a draw, and the loss it saves.
    const char* const cursed = "2B5/8/8/6n1/8/4k3/K7/4B3 w - - 0 1";
    const char* const blessed = "8/2n2B2/3B4/K7/4k3/8/8/8 b - - 0 1";
    for (const bool rule50 : {true, false}) {
        SCOPED_TRACE(rule50 ? "rule on" : "rule off");
        tb::options.rule50 = rule50;
        tb::applyOptions();
        EXPECT_EQ(searchRoot(cursed, 1, 8, false).value, rule50 ? 0 : tb::WinValue);
        EXPECT_EQ(searchRoot(blessed, 1, 8, false).value, rule50 ? 0 : -tb::WinValue);
        EXPECT_EQ(tb::valueOf(tb::CursedWin, 3), rule50 ? 0 : tb::WinValue - 3);
        EXPECT_EQ(tb::valueOf(tb::BlessedLoss, 3), rule50 ? 0 : -tb::WinValue + 3);
    }
    // A win and a loss the rule leaves alone lose a point a ply, as mates do.
    EXPECT_EQ(tb::valueOf(tb::Win, 7), tb::WinValue - 7);
    EXPECT_EQ(tb::valueOf(tb::Loss, 7), -tb::WinValue + 7);
    EXPECT_GT(tb::WinValue - 127, 20000) << "above every evaluation";
    EXPECT_LE(tb::WinValue, 30000) << "below the mate scores";
}

TEST_F(TablebaseProbe, HitsGoOnFromTheSlotAndSumOverEveryProcess) {
    // A restarted child counts on from what its slot holds, so the parent's
    // sum never goes back.
    std::uint64_t slots[16] = {};
    slots[3] = 40;
    tb::publishHitsAt(&slots[3]);
    tb::allPublishedHits = slots;
    tb::publishedCount = 16;
    slots[0] = 7;
    searchRoot("8/8/8/8/8/8/4k3/KQ6 w - - 0 1", 500, 8, false);
    EXPECT_EQ(slots[3], 41u);
    EXPECT_EQ(tb::allHits(), 48u);
    tb::publishedHits = nullptr;
    tb::allPublishedHits = nullptr;
    tb::publishedCount = 0;
}
