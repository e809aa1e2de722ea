// The win, draw and loss model of "UCI_ShowWDL": per mille that always add
// up, that follow the score and mirror it, certain results for mates and
// tablebase scores, the material count it reads, and where the search's
// lines put the three numbers.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/move_text.h"
#include "board/position.h"
#include "platform/clock.h"
#include "search/node_count.h"
#include "search/reports.h"
#include "search/root_state.h"
#include "search/search_control.h"
#include "shell/engine_state.h"
#include "shell/reports.h"
#include "shell/wdl_model.h"
#include "tests/search_support.h"
#include "tests/test_support.h"

using shell::WdlChances;
using shell::wdlFor;

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Below, inside and above the clamped range, and past the start's 78
// (promotions).
constexpr int Materials[] = {0, 4, 10, 17, 30, 45, 58, 70, 78, 95};

std::string text(const WdlChances& c) {
    return std::to_string(c.win) + " " + std::to_string(c.draw) + " " + std::to_string(c.loss);
}

}  // namespace

TEST(WdlModel, ChancesAddUpFollowTheScoreAndMirrorIt) {
    for (const int material : Materials) {
        WdlChances previous = wdlFor(-25000, material);
        for (int score = -25000; score <= 25000; score += score > -3000 && score < 3000 ? 1 : 97) {
            const WdlChances c = wdlFor(score, material);
            const std::string where = "score " + std::to_string(score) + ", material " + std::to_string(material) +
                                      ": " + text(c);
            ASSERT_EQ(c.win + c.draw + c.loss, 1000) << where;
            ASSERT_GE(c.win, 0) << where;
            ASSERT_GE(c.draw, 0) << where;
            ASSERT_GE(c.loss, 0) << where;
            // A better score never wins less nor loses more.
            ASSERT_GE(c.win, previous.win) << where << " after " << text(previous);
            ASSERT_LE(c.loss, previous.loss) << where << " after " << text(previous);
            // The other side's view of the same position.
            const WdlChances mirrored = wdlFor(-score, material);
            ASSERT_EQ(c.win, mirrored.loss) << where << " against " << text(mirrored);
            ASSERT_EQ(c.draw, mirrored.draw) << where << " against " << text(mirrored);
            previous = c;
        }
        const WdlChances level = wdlFor(0, material);
        EXPECT_EQ(level.win, level.loss) << material;
        // A score of ten pawns is all but decided, whatever is left: the
        // fitted parameters are not garbled.
        EXPECT_GE(wdlFor(1000, material).win, 950) << material << ": " << text(wdlFor(1000, material));
        EXPECT_LT(wdlFor(100, material).win, wdlFor(400, material).win) << material;
    }
}

TEST(WdlModel, MatesAndTablebaseResultsAreCertain) {
    const struct {
        int score;
        const char* expected;
    } cases[] = {
        {32759, "1000 0 0"},   // mate in 1
        {30001, "1000 0 0"},   // the longest mate
        {28999, "1000 0 0"},   // a tablebase win
        {20000, "1000 0 0"},
        {-20000, "0 0 1000"},
        {-28999, "0 0 1000"},  // a tablebase loss
        {-32758, "0 0 1000"},  // mated in 1
        {-32760, "0 0 1000"},
    };
    for (const auto& c : cases)
        for (const int material : Materials) EXPECT_EQ(text(wdlFor(c.score, material)), c.expected) << c.score;
}

TEST(WdlModel, MaterialCountsBothSidesMen) {
    const struct {
        const char* fen;
        int expected;
    } cases[] = {
        {StartFen, 78},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        // Bishops of both square colours, both sides.
        {"2b1kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1", 12},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 b - - 0 1", 16},
        {"r3k3/8/8/8/8/8/8/3QK2R w - - 0 1", 19},
        // Promoted queens count as queens.
        {"QQQQ4/8/7k/8/8/8/q7/4K3 w - - 0 1", 45},
    };
    for (const auto& c : cases) {
        testing_support::setPosition(c.fen);
        EXPECT_EQ(shell::materialOnBoard(), c.expected) << c.fen;
    }
}

namespace {

using testing_support::printedBy;

class WdlReports : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::freshSearchState();
        search::reportSink = &shell::uciReports;
        shell::engine.showWdl = true;
        search::control.multiPv = 1;
        search::rootState = search::RootState{};
        std::memset(search::multiPvList, 0, sizeof search::multiPvList);
        search::nodeTotal->store(1000);
        search::timing.start = platform::tickMs();
    }
    void TearDown() override {
        shell::engine.showWdl = false;
        search::control.multiPv = 1;
        search::rootState = search::RootState{};
        std::memset(search::multiPvList, 0, sizeof search::multiPvList);
        search::timing.start = 0;
        search::reportSink = &search::silentReports;
    }
};

}  // namespace

// The search's window decides the bound word; the chances come after it,
// before the node count (or the time, on the answer's line).
TEST_F(WdlReports, ChancesFollowTheScoreAndItsBoundOnEveryLine) {
    const struct {
        int alpha, beta, score;
        const char* value;
        const char* bound;  // the scored line's only: the others carry none
    } cases[] = {
        {-10, 10, 5, "cp 5", ""},
        {-10, 10, -50, "cp -50", " upperbound"},
        {-10, 10, 80, "cp 80", " lowerbound"},
        {-10, 10, 32757, "mate 2", " lowerbound"},
        {-100, 100, -32758, "mate -1", " upperbound"},
    };
    testing_support::setPosition("4k3/pppp4/8/8/8/8/PPPPP3/4K3 w - - 0 1");
    const board::Move move = board::textToMove("e1d2");
    search::rootState.rootBestMove = move;
    search::rootState.completedDepth = 7;
    for (const auto& c : cases) {
        const std::string value = c.value;
        const std::string chances = " wdl " + text(wdlFor(c.score, 9)) + " ";
        std::memset(board::positionStack + 1, 0, sizeof board::positionStack - sizeof board::positionStack[0]);
        auto lines = printedBy([&] { search::report::line(7, c.alpha, c.beta, c.score); });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("info depth 7 seldepth 0 score " + value + c.bound + chances + "nodes 1000 ", 0), 0u)
            << lines[0];

        search::multiPvList[0] = std::uint32_t(std::uint16_t(c.score)) << 16 | move;
        lines = printedBy([] { search::report::multiPv(7, 0); });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("info multipv 1 depth 7 score " + value + chances + "nodes 1000 ", 0), 0u)
            << lines[0];

        search::rootState.rootBestScore = c.score;
        lines = printedBy([] { search::report::answer(); });
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("info depth 7 nodes 1000 score " + value + chances + "time ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind("bestmove e1d2", 0), 0u) << lines[1];
    }
}
