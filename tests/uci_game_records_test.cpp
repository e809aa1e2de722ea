// What the engine keeps of a game: the FEN's half-move clock and the
// fifty-move rule it feeds, games of any length, and refused side-to-move
// fields; through the binary, and the key history a long move list leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/position.h"
#include "shell/engine_state.h"
#include "shell/uci.h"
#include "tests/engine_process.h"
#include "tests/engine_session.h"
#include "tests/test_support.h"

using testing_support::EngineRun;
using testing_support::EngineSession;

namespace {

// A cycle of knight moves played count times: each cycle leaves the
// position as it found it.
std::string repeated(const std::string& cycle, int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += (text.empty() ? "" : " ") + cycle;
    return text;
}

std::vector<std::string> splitMoves(const std::string& text) {
    std::vector<std::string> moves;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) moves.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return moves;
}

// Joins the non-empty pieces of a move list with single spaces.
std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& p : pieces)
        if (!p.empty()) text += (text.empty() ? "" : " ") + p;
    return text;
}

std::string lastFinalLine(const EngineRun& run) {
    std::string last;
    for (const std::string& line : run.lines)
        if (testing_support::isFinalLine(line)) last = line;
    return last;
}

std::string bestmoveOf(const EngineRun& run) {
    for (const std::string& line : run.lines)
        if (line.rfind("bestmove ", 0) == 0) return testing_support::moveOf(line);
    return "";
}

int infoStrings(const std::vector<std::string>& lines, std::size_t from = 0) {
    int n = 0;
    for (std::size_t i = from; i < lines.size(); i++) n += lines[i].rfind("info string", 0) == 0;
    return n;
}

constexpr const char* SideRefused =
    "info string position refused: the side to move is neither 'w' nor 'b'";

// Black without its queen: lost, unless a move repeats a position.
constexpr const char* QueenDown = "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A long shuffle, the irreversible a2a3, then (unless excursion < 0) a
// stretch that comes back to the position after a2a3, Black to move. Only
// the stretch's first black move, g8f6, leads to a position seen before
// with White to move: for the rest of it a white knight is away from home.
// So the draw Black finds there needs the key of the ply after a2a3, however
// far back the stretch began.
std::string queenDownGame(int prefixCycles, int excursion) {
    if (excursion < 0) return joined({repeated("g1f3 g8f6 f3g1 f6g8", prefixCycles), "a2a3"});
    return joined({repeated("g1f3 g8f6 f3g1 f6g8", prefixCycles), "a2a3", "g8f6 g1f3 b8c6 b1c3",
                   repeated("f6g8 c3b5 g8f6 b5c3", excursion), "c6b8 c3b1 f6g8 f3g1"});
}

}  // namespace

// What "d" shows after each position line: the FEN's clock, counted on by
// quiet moves and castlings, reset by captures and pawn moves; and a side
// to move other than w or b refused, the position left as it was.
TEST(UciGameRecords, DisplayShowsTheGamesClock) {
    struct Case {
        std::vector<std::string> lines;
        const char* fen;
        const char* refusal;  // the info string expected, or nullptr for none
    } cases[] = {
        {{"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 37 80"},
         "4k3/8/8/8/8/8/4P3/4K3 w - - 37 80",
         nullptr},
        {{"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 37 80 moves e1d1 e8d8"},
         "3k4/8/8/8/8/8/4P3/3K4 w - - 39 81",
         nullptr},
        {{"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 37 80 moves e2e4"},
         "4k3/8/8/8/4P3/8/8/4K3 b - - 0 80",
         nullptr},
        {{"position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 300 80"},
         "4k3/8/8/8/8/8/4P3/4K3 b - - 255 80",
         nullptr},
        {{"position fen 4k3/8/8/8/8/8/4P3/4K3 w - -"}, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", nullptr},
        // Castlings leave the clock running.
        {{"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 12 30 moves e1g1 e8c8"},
         "2kr3r/8/8/8/8/8/8/R4RK1 w - - 14 31",
         nullptr},
        {{"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 12 30 moves e1g1 a8a1"},
         "4k2r/8/8/8/8/8/8/r4RK1 w k - 0 31",
         nullptr},
        {{"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 37 80",
          "position fen 4k3/8/8/8/8/8/4P3/4K3 x - - 0 1"},
         "4k3/8/8/8/8/8/4P3/4K3 w - - 37 80",
         SideRefused},
        {{"position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 37 80",
          "position fen 4k3/8/8/8/8/8/4P3/4K3 W - - 0 1"},
         "4k3/8/8/8/8/8/4P3/4K3 b - - 37 80",
         SideRefused},
        {{"position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 37 80",
          "position fen 4k3/8/8/8/8/8/4P3/4K3 white - - 0 1"},
         "4k3/8/8/8/8/8/4P3/4K3 b - - 37 80",
         SideRefused},
    };
    for (const Case& c : cases) {
        const std::string where = c.lines.back();
        EngineSession engine;
        testing_support::settle(engine);
        const std::size_t from = engine.lines().size();
        for (const std::string& line : c.lines) engine.send(line);
        engine.send("d");
        EXPECT_EQ(engine.waitFor("Fen:"), std::string("Fen: ") + c.fen) << where;
        if (c.refusal) {
            EXPECT_EQ(testing_support::countLines(engine, c.refusal, from), 1) << where;
            EXPECT_EQ(infoStrings(engine.lines(), from), 1) << where;
        } else {
            EXPECT_EQ(infoStrings(engine.lines(), from), 0) << where;
        }
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0) << where;
    }
}

// Two rooks mate in two from the clock's start; with the clock from the
// FEN the search sees the fifty-move draw that comes first (the search
// scores a position drawn once the clock passes 100, before it looks for
// a mate there): mate in two takes three plies, so from 98 on it is a draw.
TEST(UciGameRecords, FiftyMoveDrawFromTheFensClock) {
    struct Case {
        int clock;
        const char* score;
    } cases[] = {{0, "score mate 2"},
                 {97, "score mate 2"},
                 {98, "score cp 0"},
                 {99, "score cp 0"},
                 {255, "score cp 0"}};
    for (const Case& c : cases) {
        EngineSession engine;
        engine.send("position fen 4k3/8/8/8/8/8/8/R3K2R w - - " + std::to_string(c.clock) + " 80");
        engine.send("go depth 8");
        ASSERT_FALSE(engine.waitFor("bestmove").empty()) << c.clock;
        const std::string last = testing_support::lastFinalLine(engine);
        EXPECT_NE(last.find(c.score), std::string::npos) << c.clock << ": " << last;
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
    }
}

// Move lists far longer than the key history are played to their end: the
// FEN shown is the one after the last move (its side to move, clock and
// move number), nothing is refused, and the answer is a legal move for the
// side to move there. Run without the protocol oracle, whose own replay of
// the moves keeps every key.
TEST(UciGameRecords, GamesOfAnyLengthArePlayedOut) {
    struct Case {
        std::string moves;
        std::size_t plies;
        const char* fen;
    } cases[] = {
        {joined({repeated("g1f3 g8f6 f3g1 f6g8", 748), "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6"}),
         3000, "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 6 1501"},
        {joined({repeated("g1f3 g8f6 f3g1 f6g8", 750), "g1f3"}), 3001,
         "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 255 1501"},
        // Several compactions, a pawn move between them; the clock
        // saturates in the long shuffle after it.
        {joined({repeated("g1f3 g8f6 f3g1 f6g8", 1200), "e2e4 e7e5",
                 repeated("b1c3 b8c6 c3b1 c6b8", 1298), "g1f3 b8c6 f1c4 f8c5 e1g1 g8f6"}),
         10000, "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 255 5001"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(splitMoves(c.moves).size(), c.plies);
        const EngineRun run =
            testing_support::runEngine("position startpos moves " + c.moves + "\nd\ngo depth 4\n");
        EXPECT_EQ(run.exitCode, 0) << c.plies;
        EXPECT_EQ(testing_support::fieldValue(run, "Fen"), c.fen) << c.plies;
        EXPECT_EQ(infoStrings(run.lines), 0) << c.plies;
        const std::string best = bestmoveOf(run);
        EXPECT_TRUE(testing_support::isLegalAfter(c.fen, {}, best))
            << c.plies << ": bestmove " << best;
    }
}

// After a long game the key history keeps the stretch since the last
// irreversible move, so a repetition inside it still counts: Black, a
// queen down, answers with the repeating g8f6 and a draw score. The first
// compaction comes near ply 1,920, then about every 1,664 plies once the
// repetition count has saturated: rows with the stretch before, across
// and after one.
TEST(UciGameRecords, RepetitionsCountAfterALongGame) {
    struct Case {
        int prefixCycles;
        int excursion;
        bool drawn;
    } cases[] = {
        {10, -1, false},   // no repetition to be had: the score shows the lost queen
        {10, 15, true},    // short: nothing compacted
        {470, 15, true},   // a2a3 at ply 1,881: the compaction falls inside the stretch
        {479, 15, true},   // a2a3 at ply 1,917, the compaction two plies later
        {600, 15, true},   // compacted long before a2a3
        {1300, 15, true},  // a later compaction inside the stretch
        {1300, -1, false},
    };
    for (const Case& c : cases) {
        const std::string where =
            std::to_string(c.prefixCycles) + " " + std::to_string(c.excursion);
        const EngineRun run = testing_support::runEngine(
            std::string("position fen ") + QueenDown + " moves " +
            queenDownGame(c.prefixCycles, c.excursion) + "\ngo depth 6\n");
        const std::string last = lastFinalLine(run);
        EXPECT_EQ(infoStrings(run.lines), 0) << where;
        if (c.drawn) {
            EXPECT_NE(last.find(" score cp 0 "), std::string::npos) << where << ": " << last;
            EXPECT_EQ(bestmoveOf(run), "g8f6") << where;
        } else {
            EXPECT_NE(last.find(" score cp -"), std::string::npos) << where << ": " << last;
        }
    }
}

// The key history a long move list leaves: room for the deepest search
// behind it, and every key of the reversible stretch, each the key of the
// position that many plies back (from a replay that sets the position up
// afresh from its own FEN now and then, so that its history never fills).
TEST(GameRecords, LongMoveListsKeepTheReversibleStretch) {
    struct Case {
        const char* fen;
        std::string moves;
        bool drawn;  // the last position repeats one of the stretch
    } cases[] = {
        {QueenDown, queenDownGame(470, 15), true},
        {QueenDown, queenDownGame(479, 0), true},
        {QueenDown, queenDownGame(1300, 15), true},
        {QueenDown, queenDownGame(1300, -1), false},
        // No irreversible move at all: the count saturates, 256 keys stay
        // (and the clock has long passed the fifty-move limit).
        {board::StartFen, joined({repeated("g1f3 g8f6 f3g1 f6g8", 900), "g1f3 g8f6 f3g1"}), true},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> moves = splitMoves(c.moves);
        const std::string where = std::to_string(moves.size()) + " plies";

        testing_support::setPosition(c.fen);
        std::vector<board::Key> keys{board::current->key};
        int fullMove = board::fenFullMoveNumber(c.fen);
        for (const std::string& m : moves) {
            if (board::current->turn == board::Black) fullMove++;
            testing_support::playOnRoot(m);
            keys.push_back(board::current->key);
            if (board::historyTop >= 500) testing_support::setPosition(board::exportFen(fullMove));
        }
        const std::string fen = board::exportFen(fullMove);

        shell::positionCommand(
            (std::string("position fen ") + c.fen + " moves " + c.moves).c_str());
        ASSERT_EQ(board::current, board::positionStack) << where;
        EXPECT_EQ(board::exportFen(shell::engine.rootFullMove), fen) << where;
        EXPECT_LE(board::historyTop + board::StackSize, board::KeyHistorySize) << where;
        const int stretch = board::current->reversiblePlies;
        ASSERT_LE(stretch, board::historyTop) << where;
        for (int back = 0; back <= stretch; back++)
            ASSERT_EQ(board::keyHistory[board::historyTop - back],
                      keys[keys.size() - 1 - std::size_t(back)])
                << where << ", " << back << " plies back";
        EXPECT_EQ(board::isDrawByRule(), c.drawn) << where;
    }
}
