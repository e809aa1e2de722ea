// The engine binary driven through its standard input, as a GUI drives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cpu.h"
#include "search/strength_limit.h"
#include "tablebases/tablebases.h"
#include "tests/engine_process.h"

using testing_support::EngineRun;
using testing_support::fieldValue;
using testing_support::runEngine;

namespace {

std::string fenFields(const std::string& fen, int count = 4) {
    std::size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; i++) end = fen.find(' ', end + 1);
    return fen.substr(0, end);
}

int countLines(const EngineRun& run, const std::string& text) {
    int n = 0;
    for (const auto& line : run.lines) n += line == text;
    return n;
}

}  // namespace

TEST(UciTranscript, HandshakeLinesExactly) {
    EngineRun run = runEngine("uci\nisready\nquit\n");
    int threads = platform::availableProcessors();
    if (threads > 16) threads = 16;
    std::vector<std::string> expected = {
        "Zorv II zavi2 QX",
        "id name Zorv II zavi2 QX",
        "id author Orvendel",
        "option name Hash type spin min 1 max 1024 default 64",
        "option name Ponder type check default false",
        "option name MultiPV type spin min 1 max 64 default 1",
        "option name Clear Hash type button",
        "option name Threads type spin min 1 max " + std::to_string(threads) + " default " +
            std::to_string(threads),
        "option name PV Hash type check default true",
        "option name UCI_Chess960 type check default false",
        "option name Move Overhead type spin default 10 min 0 max 5000",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1350 min 1350 max " + std::to_string(search::MaxLimitedElo),
        "option name UCI_ShowWDL type check default false",
        "option name Debug Log File type string default <empty>",
        "uciok",
        "readyok",
    };
    // The table options exist only in a build with the prober.
    if (tb::available())
        expected.insert(expected.end() - 2, {"option name SyzygyPath type string default <empty>",
                                             "option name SyzygyProbeDepth type spin min 1 max 100 default 1",
                                             "option name Syzygy50MoveRule type check default true",
                                             "option name SyzygyProbeLimit type spin min 0 max 7 default 7"});
    EXPECT_EQ(run.lines, expected);
    EXPECT_EQ(run.exitCode, 0);
}

TEST(UciTranscript, ExitCodeZeroOnQuitAndAtEndOfInput) {
    EngineRun quit = runEngine("isready\nquit\nisready\n");
    EXPECT_EQ(quit.exitCode, 0);
    EXPECT_EQ(countLines(quit, "readyok"), 1);  // nothing after quit is read

    EngineRun eof = runEngine("isready\n");
    EXPECT_EQ(eof.exitCode, 0);
    EXPECT_EQ(countLines(eof, "readyok"), 1);

    EngineRun empty = runEngine("");
    EXPECT_EQ(empty.exitCode, 0);
}

TEST(UciTranscript, DisplayAfterMoveLists) {
    struct Case {
        const char* position;
        const char* fen;
    } cases[] = {
        {"position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
        // Castling both ways.
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 d7d6 d2d3 c8g4 b1c3 d8d7 c1e3 e8c8",
         "2kr1b1r/pppq1ppp/2np1n2/4p3/2B1P1b1/2NPBN2/PPP2PPP/R2Q1RK1 w - -"},
        // En passant offered and taken.
        {"position startpos moves e2e4 a7a6 e4e5 d7d5", "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6"},
        {"position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6", "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq -"},
        // Promotions to queen and knight, capturing rooks on their corners.
        {"position fen r3k2r/1P4P1/8/8/8/8/8/4K3 w kq - 0 1 moves b7a8q e8d7 g7h8n",
         "Q6N/3k4/8/8/8/8/8/4K3 b - -"},
        // A promotion without a letter becomes a queen.
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8", "1Q2k3/8/8/8/8/8/8/4K3 b - -"},
    };
    for (const Case& c : cases) {
        EngineRun run = runEngine(std::string(c.position) + "\nd\nquit\n");
        EXPECT_EQ(fenFields(fieldValue(run, "Fen")), c.fen) << c.position;
    }
}

TEST(UciTranscript, StartPositionRecord) {
    EngineRun run = runEngine("d\nquit\n");
    EXPECT_EQ(fieldValue(run, "Material"), "944779");
    EXPECT_EQ(fieldValue(run, "Pst"), "0 0");
    EXPECT_EQ(fieldValue(run, "Key").size(), 16u);
}

TEST(UciTranscript, MalformedInputChangesNothing) {
    const std::string start = "position startpos moves e2e4\n";
    const char* malformed[] = {
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen 4k3/8/8/8/8/8/8/4K2P w - - 0 1",
        "position fen 4k3/8/8/8/8/8/4q3/4K3 b - - 0 1",
        "position fen ",
        "position fen \x01\x02\x7f\xff",
        "setoption name Hash value banana",
        "setoption name",
        "setoption",
        "xyzzy",
        "",
        "   ",
    };
    for (const char* line : malformed) {
        EngineRun run = runEngine(start + "d\n" + line + "\nd\nisready\nquit\n");
        std::string before = fieldValue(run, "Fen", 0), after = fieldValue(run, "Fen", 1);
        // A "Hash" that is not a number is refused: no restart, the same board.
        EXPECT_EQ(after, before) << line;
        EXPECT_EQ(countLines(run, "readyok"), 1) << line;
        EXPECT_EQ(run.exitCode, 0) << line;
    }
}

TEST(UciTranscript, BadMovesStopTheListThere) {
    struct Case {
        const char* moves;
        const char* fen;  // after the moves that were played
    } cases[] = {
        {"e2e4 zz e7e5", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
        {"e2e4 e7", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
        {"e2e4 e2e3", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},  // no black man on e2
        {"e2e4 e7e5 e1g1", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"},
        {"d1e8", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},  // a king cannot be taken
        {"a1a2", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},  // own man
    };
    for (const Case& c : cases) {
        EngineRun run = runEngine(std::string("position startpos moves ") + c.moves + "\nd\nisready\nquit\n");
        EXPECT_EQ(fenFields(fieldValue(run, "Fen")), c.fen) << c.moves;
        bool reported = false;
        for (const auto& line : run.lines) reported |= line.rfind("info string", 0) == 0;
        EXPECT_TRUE(reported) << c.moves;
        EXPECT_EQ(countLines(run, "readyok"), 1);
    }
}

TEST(UciTranscript, OverlongInputIsHandled) {
    // A move list longer than the key history holds is played to its end.
    std::string moves;
    for (int i = 0; i < 1100; i++) moves += " g1f3 g8f6 f3g1 f6g8";
    EngineRun longGame = runEngine("position startpos moves" + moves + "\nd\nisready\nquit\n");
    EXPECT_EQ(countLines(longGame, "readyok"), 1);
    EXPECT_EQ(fieldValue(longGame, "Fen"), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 255 2201");
    // No move of it is refused. (A child process slow to start on a busy
    // machine may be told of in a line of its own.)
    for (const auto& line : longGame.lines) EXPECT_NE(line.rfind("info string moves", 0), 0u) << line;

    // A line beyond the line limit is cut, its rest is not run as a command.
    std::string huge = "xyzzy" + std::string(70000, ' ') + "isready\nisready\nquit\n";
    EngineRun run = runEngine(huge);
    EXPECT_EQ(countLines(run, "readyok"), 1);
    EXPECT_EQ(run.exitCode, 0);
}

TEST(UciTranscript, LastLineWithoutNewlineIsObeyed) {
    // The search of the last line ends by itself: it answers, then the
    // engine meets the end of input and exits.
    EngineRun run = runEngine("position startpos\ngo depth 3");
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back().rfind("bestmove ", 0), 0u) << run.lines.back();
    EXPECT_EQ(run.exitCode, 0);
    // An infinite one has nothing to end it: the end of input does, at once.
    run = runEngine("position startpos\ngo infinite");
    for (const std::string& line : run.lines) EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
    EXPECT_EQ(run.exitCode, 0);
}
