// Playing at a limited strength, through the real binary: the option off
// changes nothing, the weaker player still plays legal moves on every
// clock, tells what it searched and never gives a piece away at the top
// ratings, and its games differ.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "search/strength_limit.h"
#include "tests/engine_session.h"

using testing_support::EngineSession;
using testing_support::scoreOf;
using testing_support::moveOf;

namespace {

const std::string Middlegame = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

void limitTo(EngineSession& engine, int elo) {
    engine.send("setoption name UCI_LimitStrength value true");
    engine.send("setoption name UCI_Elo value " + std::to_string(elo));
}

// The lines of one search with what differs from run to run (time, speed)
// taken out.
std::vector<std::string> searchLines(EngineSession& engine, const std::string& go) {
    const std::size_t mark = engine.lines().size();
    engine.send(go);
    engine.waitFor("bestmove");
    std::vector<std::string> lines;
    for (std::size_t i = mark; i < engine.lines().size(); i++) {
        std::string line = engine.lines()[i];
        for (const char* field : {" time ", " nps "}) {
            const std::size_t at = line.find(field);
            if (at == std::string::npos) continue;
            const std::size_t end = line.find(' ', at + std::strlen(field));
            line.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
        lines.push_back(line);
    }
    return lines;
}

// The second move of a line's pv, "" when it has only one.
std::string replyIn(const std::string& line) {
    const std::size_t at = line.find(" pv ");
    if (at == std::string::npos) return "";
    const std::size_t second = line.find(' ', at + 4);
    if (second == std::string::npos) return "";
    return line.substr(second + 1, line.find(' ', second + 1) - second - 1);
}

// The ponder move of a "bestmove" line, "" when there is none.
std::string ponderOf(const std::string& bestmoveLine) { return testing_support::fieldOf(bestmoveLine + " ", "ponder"); }

// The move played is one of the lines of the depth the answer names, with
// the score the answer gives it and the reply that line expects as the
// ponder move; the answer counts every node of them.
void expectASearchedLine(const EngineSession& engine, std::size_t mark, const std::string& best,
                         const std::string& context) {
    const std::string final = testing_support::lastFinalLine(engine);
    const std::string depth = testing_support::fieldOf(final, "depth");
    std::string lineScore, lineReply;
    long long lastNodes = 0;
    for (std::size_t i = mark; i < engine.lines().size(); i++) {
        const std::string& line = engine.lines()[i];
        if (line.rfind("info multipv ", 0) != 0) continue;
        lastNodes = testing_support::nodesIn(line);
        if (testing_support::fieldOf(line, "depth") == depth && testing_support::fieldOf(line, "pv") == moveOf(best)) {
            lineScore = scoreOf(line);
            lineReply = replyIn(line);
        }
    }
    EXPECT_FALSE(lineScore.empty()) << context << ": " << best << " is no line of depth " << depth;
    EXPECT_EQ(lineScore, scoreOf(final)) << context << ": " << final;
    EXPECT_EQ(lineReply, ponderOf(best)) << context << ": the ponder move of " << best;
    EXPECT_GE(testing_support::nodesIn(final), lastNodes) << context << ": " << final;
}

}  // namespace

TEST(UciStrength, OffChangesNothing) {
    EngineSession plain;
    EngineSession switched;
    EngineSession strongest;
    // On and off again, with a rating set: every line as if never touched.
    limitTo(switched, 1500);
    switched.send("setoption name UCI_LimitStrength value false");
    // The highest rating is the engine at full strength.
    limitTo(strongest, search::MaxLimitedElo);
    for (EngineSession* engine : {&plain, &switched, &strongest}) engine->send("position fen " + Middlegame);
    const std::vector<std::string> lines = searchLines(plain, "go depth 9");
    EXPECT_EQ(lines, searchLines(switched, "go depth 9"));
    EXPECT_EQ(lines, searchLines(strongest, "go depth 9"));
    for (EngineSession* engine : {&plain, &switched}) engine->send("position startpos moves e2e4 c7c5");
    EXPECT_EQ(searchLines(plain, "go wtime 100000 btime 100000 depth 8"),
              searchLines(switched, "go wtime 100000 btime 100000 depth 8"));

    // "bench" measures the search, not the player: the same count with the
    // option on.
    std::string counts[2];
    EngineSession* engines[2] = {&plain, &switched};
    limitTo(switched, 1350);
    for (int i = 0; i < 2; i++) {
        engines[i]->send("bench 4");
        counts[i] = engines[i]->waitFor("Nodes searched", 60000);
    }
    ASSERT_FALSE(counts[0].empty());
    EXPECT_EQ(counts[0], counts[1]);
}

TEST(UciStrength, ARatingPlaysTheSameWithMoreProcesses) {
    // One process searches whatever "Threads" says: the lines searched are
    // the same, only the draw among them may differ.
    std::vector<std::string> searched[2];
    for (int i = 0; i < 2; i++) {
        EngineSession engine({}, "", i + 1);
        limitTo(engine, 2100);
        engine.send("position fen " + Middlegame);
        for (const std::string& line : searchLines(engine, "go wtime 60000 btime 60000"))
            if (line.rfind("info multipv", 0) == 0) searched[i].push_back(line);
    }
    EXPECT_FALSE(searched[0].empty());
    EXPECT_EQ(searched[0], searched[1]);
}

TEST(UciStrength, TheAnswerIsALineItSearchedAndSaysSo) {
    for (const int elo : {search::MinLimitedElo, 1800, 2100}) {
        EngineSession engine;
        limitTo(engine, elo);
        for (const std::string& position :
             std::vector<std::string>{"startpos", "startpos moves d2d4 g8f6 c2c4 e7e6", "fen " + Middlegame}) {
            engine.send("ucinewgame");
            engine.send("position " + position);
            const std::size_t mark = engine.lines().size();
            engine.send("go wtime 20000 btime 20000 winc 100 binc 100");
            const std::string best = engine.waitFor("bestmove", 30000);
            ASSERT_FALSE(best.empty());
            expectASearchedLine(engine, mark, best, std::to_string(elo) + " " + position);
        }
    }
}

TEST(UciStrength, GamesDifferAtTheLowestRating) {
    // From one game to the next, and from one engine process to another.
    std::vector<std::string> sequences[2];
    for (std::vector<std::string>& moves : sequences) {
        EngineSession engine;
        limitTo(engine, search::MinLimitedElo);
        for (int game = 0; game < 10; game++) {
            engine.send("ucinewgame");
            engine.send("position startpos moves e2e4");
            engine.send("go wtime 10000 btime 10000");
            moves.push_back(moveOf(engine.waitFor("bestmove", 30000)));
        }
    }
    EXPECT_GE(std::set<std::string>(sequences[0].begin(), sequences[0].end()).size(), 2u);
    EXPECT_NE(sequences[0], sequences[1]);
}

TEST(StrengthPlan, WeakerBelowStrongerAboveAndFullStrengthAtTheTop) {
    const int ratings[] = {0, search::MinLimitedElo, 1400, 1500, 1650, 1800, 2000, 2100, 2200,
                           search::MaxLimitedElo - 1};
    search::StrengthPlan previous = search::strengthPlanFor(ratings[0]);
    EXPECT_EQ(previous.nodeBudget, search::strengthPlanFor(search::MinLimitedElo).nodeBudget);
    for (const int elo : ratings) {
        const search::StrengthPlan plan = search::strengthPlanFor(elo);
        EXPECT_GT(plan.nodeBudget, 0u) << elo;
        EXPECT_GE(plan.nodeBudget, previous.nodeBudget) << elo;
        EXPECT_LE(plan.spread, previous.spread) << elo;
        EXPECT_EQ(plan.lines, plan.spread > 0 ? search::LimitedLines : 1) << elo;
        previous = plan;
    }
    const search::StrengthPlan top = search::strengthPlanFor(search::MaxLimitedElo);
    EXPECT_EQ(top.nodeBudget, 0u);
    EXPECT_EQ(top.spread, 0);
    EXPECT_EQ(top.lines, 1);
}

TEST(UciStrength, NoPieceGoesForNothingFromTwentyOneHundred) {
    struct Case {
        const char* fen;
        const char* move;
    } cases[] = {
        // The queen that strayed to h4 is the knight's.
        {"rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "f3h4"},
        // And with Black to move: the queen came to h5 under the knight.
        {"rnbqkb1r/pppppppp/5n2/7Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 2 2", "f6h5"},
    };
    for (const int elo : {2100, search::MaxLimitedElo}) {
        EngineSession engine;
        limitTo(engine, elo);
        for (const Case& c : cases) {
            for (int game = 0; game < 6; game++) {
                engine.send("ucinewgame");
                engine.send(std::string("position fen ") + c.fen);
                engine.send("go wtime 10000 btime 10000");
                EXPECT_EQ(moveOf(engine.waitFor("bestmove", 30000)), c.move) << elo << " " << c.fen;
            }
        }
    }
}

// The line played is never more than the largest bonus below the best line
// of the iteration it comes from: the draw adds a bonus below the spread to
// each line's score. Positions with several playable lines a little apart,
// each searched with a new seed.
TEST(UciStrength, ThePlayedLineIsWithinTheBonusOfTheBest) {
    const std::vector<std::string> positions = {
        "startpos",
        "startpos moves e2e4",
        "startpos moves d2d4 g8f6 c2c4 e7e6",
        "fen " + Middlegame,
        "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "fen 2r3k1/1q1nbppp/r3p3/3pP3/pPpP4/P1Q2N2/2RN1PPP/2R4K b - b3 0 23",
    };
    // The largest bonus at each rating, as the README promises it.
    const struct {
        int elo, spread;
    } ratings[] = {{1350, 30}, {1800, 15}, {2100, 10}};
    for (const auto [elo, spread] : ratings) {
        EngineSession engine;
        limitTo(engine, elo);
        int apart = 0;  // searches whose second line was a bonus or more below the best
        for (int round = 0; round < 3; round++)
            for (const std::string& position : positions) {
                engine.send("ucinewgame");
                engine.send("position " + position);
                const std::size_t mark = engine.lines().size();
                engine.send("go wtime 60000 btime 60000");
                const std::string best = engine.waitFor("bestmove", 30000);
                ASSERT_FALSE(best.empty());
                const std::string final = testing_support::lastFinalLine(engine);
                const std::string depth = testing_support::fieldOf(final, "depth");
                std::string top, second;
                for (std::size_t i = mark; i < engine.lines().size(); i++) {
                    const std::string& line = engine.lines()[i];
                    if (line.rfind("info multipv ", 0) != 0 || testing_support::fieldOf(line, "depth") != depth) continue;
                    if (testing_support::fieldOf(line, "multipv") == "1") top = line;
                    if (testing_support::fieldOf(line, "multipv") == "2") second = line;
                }
                const std::string context = std::to_string(elo) + " " + position + ": " + final;
                ASSERT_FALSE(top.empty()) << context;
                if (testing_support::fieldOf(top, "score") != "cp" || testing_support::fieldOf(final, "score") != "cp") continue;  // a mate
                const int played = std::stoi(testing_support::fieldOf(final, "cp")), bestScore = std::stoi(testing_support::fieldOf(top, "cp"));
                EXPECT_LT(bestScore - played, spread) << context << " against " << top;
                if (!second.empty() && testing_support::fieldOf(second, "score") == "cp" &&
                    bestScore - std::stoi(testing_support::fieldOf(second, "cp")) >= spread)
                    apart++;
            }
        // The sample says something only where worse lines were there to play.
        EXPECT_GE(apart, 3) << elo;
    }
}

// Between two rows of the table the budget grows geometrically: halfway
// from 700 to 7,000 nodes is 2,214, not 3,850. The search spends it (the
// first iteration, always finished, is far smaller) and stops there.
TEST(UciStrength, TheBudgetBetweenRowsIsGeometric) {
    const struct {
        int elo;
        long long nodes;
    } rows[] = {{1425, 458}, {1650, 2214}, {1950, 49497}};
    for (const auto& row : rows) {
        EXPECT_NEAR(double(search::strengthPlanFor(row.elo).nodeBudget), double(row.nodes), 1.0) << row.elo;
        EngineSession engine;
        limitTo(engine, row.elo);
        engine.send("position fen " + Middlegame);
        engine.send("go wtime 600000 btime 600000");
        ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty());
        const long long nodes = testing_support::nodesIn(testing_support::lastFinalLine(engine));
        EXPECT_GE(nodes, row.nodes) << row.elo;
        EXPECT_LE(nodes, row.nodes + row.nodes / 20 + 40) << row.elo;
    }
}

TEST(UciStrength, EloIsClampedAndToldAndNamesIgnoreCase) {
    EngineSession engine;
    const std::string range = std::to_string(search::MinLimitedElo) + ".." + std::to_string(search::MaxLimitedElo);
    const struct {
        std::string value, told;
    } rows[] = {
        {"99999", "info string UCI_Elo 99999 is out of range " + range + "; " +
                      std::to_string(search::MaxLimitedElo) + " is used"},
        {"100", "info string UCI_Elo 100 is out of range " + range + "; " +
                    std::to_string(search::MinLimitedElo) + " is used"},
        {"1800", ""},
    };
    for (const auto& row : rows) {
        const std::size_t mark = engine.lines().size();
        engine.send("setoption name uci_elo value " + row.value);
        testing_support::settle(engine);
        const int told = testing_support::countLines(engine, "info string", mark);
        EXPECT_EQ(told, row.told.empty() ? 0 : 1) << row.value;
        if (!row.told.empty()) {
            EXPECT_EQ(testing_support::countLines(engine, row.told, mark), 1) << row.value;
        }
    }
    // A lower-case name switches it on: the search then ranks several lines.
    engine.send("setoption name uci_limitstrength value true");
    engine.send("position startpos");
    const std::size_t mark = engine.lines().size();
    engine.send("go wtime 10000 btime 10000");
    ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty());
    EXPECT_GT(testing_support::countLines(engine, "info multipv 2 ", mark), 0);
}

TEST(UciStrength, EveryLimitStillHolds) {
    using Clock = std::chrono::steady_clock;
    EngineSession engine;
    limitTo(engine, 1800);
    engine.send("position fen " + Middlegame);
    testing_support::settle(engine);

    // A clock of 50 ms still answers at once, with a move.
    auto start = Clock::now();
    engine.send("go wtime 50 btime 50");
    const std::string quick = engine.waitFor("bestmove", 10000);
    EXPECT_NE(moveOf(quick), "0000");
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 2000);

    // The player's budget ends the search long before a long clock would.
    engine.send("go wtime 600000 btime 600000");
    ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty());
    EXPECT_LE(testing_support::nodesIn(testing_support::lastFinalLine(engine)),
              (long long)search::strengthPlanFor(1800).nodeBudget + 5000);

    // The GUI's node limit is kept even below the player's budget (give or
    // take the nodes between two checks, which only scout nodes make).
    engine.send("go nodes 3000");
    ASSERT_FALSE(engine.waitFor("bestmove", 10000).empty());
    EXPECT_LE(testing_support::nodesIn(testing_support::lastFinalLine(engine)), 3300);

    // A search without a limit of its own keeps its move for "stop" when the
    // budget ends it, as when it runs out of depth.
    for (const char* go : {"go", "go searchmoves e1g1 d2d4 c2c3"}) {
        engine.send(go);
        EXPECT_EQ(engine.waitFor("bestmove", 1500), "") << go;
        engine.send("stop");
        EXPECT_NE(moveOf(engine.waitFor("bestmove", 10000)), "") << go;
    }

    // Analysis waits for "stop" even when the budget ended the search, and
    // options sent meanwhile count from the next search: the answer is still
    // one of the lines drawn from.
    const std::size_t mark = engine.lines().size();
    engine.send("go infinite");
    EXPECT_EQ(engine.waitFor("bestmove", 1500), "");
    engine.send("setoption name UCI_Elo value " + std::to_string(search::MaxLimitedElo));
    engine.send("setoption name UCI_LimitStrength value false");
    engine.send("stop");
    const std::string held = engine.waitFor("bestmove", 10000);
    ASSERT_FALSE(held.empty());
    expectASearchedLine(engine, mark, held, "held");
}
