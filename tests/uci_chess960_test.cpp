// Fischer random chess through the real binary: the two FEN forms of the
// castling field, castling in the notation of each mode, castling rights
// the board does not bear out, and whole games the oracle follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine_session.h"

using testing_support::EngineSession;
using testing_support::moveOf;

namespace {

constexpr const char* ModeOn = "setoption name UCI_Chess960 value true";

// The "Fen:" line "d" prints for the board the session has now.
std::string fenShown(EngineSession& engine) {
    engine.send("d");
    const std::string line = engine.waitFor("Fen: ", 10000);
    return line.empty() ? "" : line.substr(5);
}

// The total of "go perft depth" and its divide lines.
struct Divide {
    std::vector<std::string> moves;
    std::string total;
};

Divide perftOf(EngineSession& engine, int depth) {
    const std::size_t mark = engine.lines().size();
    engine.send("go perft " + std::to_string(depth));
    Divide d;
    d.total = engine.waitFor("Nodes searched", 30000);
    for (std::size_t i = mark; i < engine.lines().size(); i++) {
        const std::string& line = engine.lines()[i];
        if (line.size() > 6 && line[4] == ':') d.moves.push_back(line.substr(0, 4));
    }
    return d;
}

bool lists(const Divide& d, const std::string& move) {
    for (const std::string& m : d.moves)
        if (m == move) return true;
    return false;
}

// The info strings of the session from mark on, joined.
std::string infoStringsAfter(const EngineSession& engine, std::size_t mark) {
    std::string text;
    for (std::size_t i = mark; i < engine.lines().size(); i++)
        if (engine.lines()[i].rfind("info string ", 0) == 0) text += engine.lines()[i] + "\n";
    return text;
}

}  // namespace

// Shredder-FEN names every castling rook by its file, X-FEN only where the
// rook is not the outermost of its wing: the same board either way.
TEST(UciChess960, ShredderAndXFenOfOnePositionAgree) {
    struct Case {
        const char* shredder;
        const char* xfen;
    } cases[] = {
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9"},
        {"2k5/8/8/8/8/8/8/1RK4R w HB - 0 1", "2k5/8/8/8/8/8/8/1RK4R w KQ - 0 1"},
        // Two rooks on the queen's wing: the inner one needs its letter.
        {"4k3/8/8/8/8/8/8/RRK5 w B - 0 1", "4k3/8/8/8/8/8/8/RRK5 w B - 0 1"},
        {"4k3/8/8/8/8/8/8/RRK5 w A - 0 1", "4k3/8/8/8/8/8/8/RRK5 w Q - 0 1"},
    };
    EngineSession engine;
    engine.send(ModeOn);
    for (const Case& c : cases) {
        engine.send(std::string("position fen ") + c.shredder);
        const std::string fromShredder = fenShown(engine);
        const Divide a = perftOf(engine, 3);
        engine.send(std::string("position fen ") + c.xfen);
        EXPECT_EQ(fenShown(engine), fromShredder) << c.shredder;
        const Divide b = perftOf(engine, 3);
        EXPECT_EQ(a.total, b.total) << c.shredder;
        EXPECT_EQ(a.moves, b.moves) << c.shredder;
        // What "d" prints reads back as the same board.
        engine.send("position fen " + fromShredder);
        EXPECT_EQ(fenShown(engine), fromShredder);
        // Printed as X-FEN (the half-move count is not read).
        const std::string xfen = c.xfen;
        EXPECT_EQ(fromShredder.substr(0, fromShredder.rfind(' ', fromShredder.rfind(' ') - 1)),
                  xfen.substr(0, xfen.rfind(' ', xfen.rfind(' ') - 1)));
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}

// The classical notation moves the king two files; Fischer random notation
// has the king take its own rook, which is the only way to write a king
// that stays on its square or swaps with its rook.
TEST(UciChess960, CastlingInTheNotationOfEachMode) {
    const std::string italian = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6";
    const std::string castled =
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4";
    struct Mode {
        const char* value;
        const char* written;  // how the engine lists the castling
        const char* other;    // the other notation, not listed
    } modes[] = {{"false", "e1g1", "e1h1"}, {"true", "e1h1", "e1g1"}};
    EngineSession engine;
    for (const Mode& m : modes) {
        engine.send(std::string("setoption name UCI_Chess960 value ") + m.value);
        engine.send(italian);
        const Divide d = perftOf(engine, 1);
        EXPECT_TRUE(lists(d, m.written)) << m.value;
        EXPECT_FALSE(lists(d, m.other)) << m.value;
        engine.send(italian + " " + m.written);
        EXPECT_EQ(fenShown(engine), castled) << m.value;
    }
    // Without the mode the king taking its rook is no move at all.
    engine.send("setoption name UCI_Chess960 value false");
    const std::size_t mark = engine.lines().size();
    engine.send(italian + " e1h1");
    testing_support::settle(engine);
    EXPECT_NE(infoStringsAfter(engine, mark).find("e1h1: not a legal move"), std::string::npos);
    engine.send(ModeOn);

    struct Case {
        const char* fen;
        const char* castling;
        const char* after;  // the placement once it is played
    } cases[] = {
        // The king stays on g1; the rook goes to f1.
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1h1", "1r4kr/8/8/8/8/8/8/1R3RK1"},
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1b1", "1r4kr/8/8/8/8/8/8/2KR3R"},
        // King and rook trade squares.
        {"r2k3r/8/8/8/8/8/8/2RKR3 w EC - 0 1", "d1c1", "r2k3r/8/8/8/8/8/8/2KRR3"},
        {"2rkr3/8/8/8/8/8/8/R2K3R b ec - 0 1", "d8e8", "2r2rk1/8/8/8/8/8/8/R2K3R"},
    };
    for (const Case& c : cases) {
        engine.send(std::string("position fen ") + c.fen);
        EXPECT_TRUE(lists(perftOf(engine, 1), c.castling)) << c.fen;
        engine.send(std::string("position fen ") + c.fen + " moves " + c.castling);
        const std::string shown = fenShown(engine);
        EXPECT_EQ(shown.substr(0, shown.find(' ')), c.after) << c.fen << " " << c.castling;
        // A search told to play it answers in the same notation, and the
        // oracle replays its pv from the position.
        engine.send(std::string("position fen ") + c.fen);
        engine.send(std::string("go depth 4 searchmoves ") + c.castling);
        EXPECT_EQ(moveOf(engine.waitFor("bestmove", 30000)), c.castling) << c.fen;
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}

// Option names have no case: "uci_chess960" in any case switches the
// castling notation as "UCI_Chess960" does, on and off again.
TEST(UciChess960, TheOptionInAnyCaseSwitchesTheNotation) {
    const std::string italian = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6";
    EngineSession engine;
    for (const char* name : {"uci_chess960", "UCI_CHESS960", "Uci_Chess960"}) {
        struct Mode {
            const char* value;
            const char* written;
            const char* other;
        } modes[] = {{"true", "e1h1", "e1g1"}, {"false", "e1g1", "e1h1"}};
        for (const Mode& m : modes) {
            const std::string line = std::string("setoption name ") + name + " value " + m.value;
            engine.send(line);
            engine.send(italian);
            const Divide d = perftOf(engine, 1);
            EXPECT_TRUE(lists(d, m.written)) << line;
            EXPECT_FALSE(lists(d, m.other)) << line;
        }
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}

// A right whose king or rook is not where it says is dropped, and told.
TEST(UciChess960, CastlingRightsWithoutTheirMenAreDroppedAndTold) {
    struct Case {
        bool chess960;
        const char* fen;
        const char* castlingShown;
        const char* told;  // part of the info string
    } cases[] = {
        {false, "4k3/8/8/8/8/8/8/4K3 w K - 0 1", "-", "'K' dropped"},
        {false, "r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", "kq", "'K' dropped"},
        // Classical rules do not read file letters.
        {false, "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "-", "UCI_Chess960"},
        {true, "1r4kr/8/8/8/8/8/8/1R4KR w GBhb - 0 1", "Qkq", "'G' dropped"},
        {true, "1r4kr/8/8/8/8/8/8/1R4KR w HBhbc - 0 1", "KQkq", "'c' dropped"},
        {true, "1r4kr/8/8/8/8/8/8/1R3K1R w HBhb - 0 1", "KQkq", ""},
        {true, "1r4kr/8/8/8/8/8/1K6/1R5R w HBhb - 0 1", "kq", "the king is not on its first rank"},
    };
    EngineSession engine;
    for (const Case& c : cases) {
        engine.send(std::string("setoption name UCI_Chess960 value ") +
                    (c.chess960 ? "true" : "false"));
        const std::size_t mark = engine.lines().size();
        engine.send(std::string("position fen ") + c.fen);
        const std::string shown = fenShown(engine);
        const std::size_t field = shown.find(' ', shown.find(' ') + 1) + 1;
        EXPECT_EQ(shown.substr(field, shown.find(' ', field) - field), c.castlingShown) << c.fen;
        testing_support::settle(engine);
        const std::string told = infoStringsAfter(engine, mark);
        if (*c.told)
            EXPECT_NE(told.find(c.told), std::string::npos) << c.fen << "\n" << told;
        else
            EXPECT_EQ(told, "") << c.fen;
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}

// The engine plays Fischer random games against itself from arrays of
// every kind; the oracle judges every answer legal in its position.
TEST(UciChess960, GamesFromManyArraysStayLegal) {
    const char* starts[] = {
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1",
        "nbbqrnkr/pppppppp/8/8/8/8/PPPPPPPP/NBBQRNKR w HEhe - 0 1",
        "rnkbbrqn/pppppppp/8/8/8/8/PPPPPPPP/RNKBBRQN w FAfa - 0 1",
        // Castling at once, the king staying on g1 or g8.
        "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1",
    };
    EngineSession engine;
    engine.send(ModeOn);
    for (const char* start : starts) {
        engine.send("ucinewgame");
        std::string moves;
        for (int ply = 0; ply < 60; ply++) {
            engine.send(std::string("position fen ") + start +
                        (moves.empty() ? "" : " moves" + moves));
            engine.send("go depth 5");
            const std::string move = moveOf(engine.waitFor("bestmove", 30000));
            ASSERT_FALSE(move.empty());
            if (move == "0000") break;
            moves += " " + move;
        }
        engine.send(std::string("position fen ") + start + " moves" + moves);
        EXPECT_FALSE(fenShown(engine).empty());
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}

// Processes that join a search take the castling squares with the node:
// a child that castled from the classical squares would wreck its board.
TEST(UciChess960, ChildProcessesCastleFromTheSameSquares) {
    if (testing_support::allowedProcessors() < 2)
        GTEST_SKIP() << "one processor: no child processes";
    EngineSession engine({}, "", 2);
    engine.send(ModeOn);
    engine.send("position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9");
    const std::size_t mark = engine.lines().size();
    engine.send("go depth 16");
    EXPECT_FALSE(engine.waitFor("bestmove", 120000).empty());
    EXPECT_EQ(infoStringsAfter(engine, mark), "");
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}
