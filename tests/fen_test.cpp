#include <gtest/gtest.h>

#include <string>

#include "board/castling.h"
#include "board/fen.h"
#include "board/move_text.h"
#include "board/position.h"
#include "tests/test_support.h"

using namespace board;
using testing_support::setPosition;

namespace {

constexpr Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

std::string firstFields(const std::string& fen, int count = 4) {
    std::size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; i++) end = fen.find(' ', end + 1);
    return fen.substr(0, end);
}

}  // namespace

TEST(Fen, StartPosition) {
    setPosition(StartFen);
    EXPECT_EQ(current->castleRights, 15);
    EXPECT_EQ(current->epSquare, 0);
    EXPECT_EQ(current->material, 944779);
    EXPECT_EQ(current->pstScore, 0);
    EXPECT_EQ(current->turn, White);
    // Bishops c1 and f8 stand on dark squares, f1 and c8 on light ones.
    EXPECT_EQ(placement.squares[sq("c1")], WhiteDarkBishop);
    EXPECT_EQ(placement.squares[sq("f1")], WhiteLightBishop);
    EXPECT_EQ(placement.squares[sq("c8")], BlackLightBishop);
    EXPECT_EQ(placement.squares[sq("f8")], BlackDarkBishop);
    EXPECT_EQ(exportFen(), StartFen);
    EXPECT_EQ(historyTop, 0);
    EXPECT_EQ(keyHistory[0], current->key);
}

TEST(Fen, EnPassantSquareOnlyWhenACaptureIsPossible) {
    struct Case {
        const char* fen;
        const char* expected;  // "-" for none
    } cases[] = {
        // After 1. e4: no black pawn beside e4.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "-"},
        // After 1. e4 d5 2. e5 f5: the e5 pawn can take on f6.
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "f6"},
        // An a-file double step looks only at the b-file of the same rank.
        {"4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", "a6"},
        {"4k3/8/8/p7/1P6/8/8/4K3 w - a6 0 1", "-"},
        {"4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", "h6"},
        {"4k3/8/8/7p/P7/8/8/4K3 w - h6 0 1", "-"},
        // Occupied target square, or the wrong rank for the side to move.
        {"4k3/8/4n3/4pP2/8/8/8/4K3 w - e6 0 1", "-"},
        {"4k3/8/8/4pP2/8/8/8/4K3 b - e6 0 1", "-"},
        {"4k3/8/8/8/8/8/8/4K3 w - z9 0 1", "-"},
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        std::string got = "-";
        if (current->epSquare) {
            got = std::string(1, char('a' + fileOf(current->epSquare))) +
                  char('1' + rankOf(current->epSquare));
        }
        EXPECT_EQ(got, c.expected) << c.fen;
    }
}

TEST(Fen, MaterialOverflowWithThreeKnights) {
    setPosition("4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1");
    EXPECT_TRUE(current->material & materialOverflow);
    setPosition("4k3/8/8/8/8/8/8/NN2K3 w - - 0 1");
    EXPECT_FALSE(current->material & materialOverflow);
    EXPECT_EQ(current->material, 2 * 1296);
}

TEST(Fen, CastlingRightsNeedKingAndRookAtHome) {
    struct Case {
        const char* fen;
        int rights;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 0},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", WhiteKingSide | BlackQueenSide},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", BlackKingSide | BlackQueenSide},
        // Letters are taken in the order K, Q, k, q only.
        {"r3k2r/8/8/8/8/8/8/R3K2R w kK - 0 1", BlackKingSide},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kk - 0 1", WhiteKingSide | BlackKingSide},
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        EXPECT_EQ(current->castleRights, c.rights) << c.fen;
    }
}

TEST(Fen, RefusedTextKeepsThePreviousPosition) {
    const char* refused[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP",                      // 7 ranks
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w - - 0 1",  // 9 ranks
        "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // short rank
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // long rank
        "rnbqkbnrp/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",              // no side to move
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ",
        "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1",   // no black king
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKKNR w KQkq - 0 1",  // two white kings
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNP w Qkq - 0 1",   // pawn on rank 1
        "pnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk - 0 1",   // pawn on rank 8
        "4k3/8/8/8/8/8/4r3/4K3 b - - 0 1",                           // white king capturable
        "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",                           // black king capturable
        "4k3/8/8/8/8/8/8/4K2X w - - 0 1",                            // unknown letter
        "QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/k3K3 w - - 0 1",                // more men than a game makes
        "4k3/8/8/8/8/8/PPPPPPPP/QQQ1K3 w - - 0 1",                   // promoted men and 8 pawns
        "4k3/8/8/8/8/8/4P3/4K3 x - - 0 1",                           // side to move
        "4k3/8/8/8/8/8/4P3/4K3 W - - 0 1",
    };
    for (const char* fen : refused) {
        setPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
        const std::string before = exportFen();
        const Key key = current->key;
        const char* error = nullptr;
        EXPECT_FALSE(setupFromFen(fen, &error)) << fen;
        EXPECT_NE(error, nullptr);
        EXPECT_EQ(exportFen(), before) << fen;
        EXPECT_EQ(current->key, key);
    }
}

TEST(Fen, ExportRoundTripsEveryField) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
        "8/p1r5/1p5p/1P5k/5b1p/8/1P6/R5BK b - - 16 63",
        "4k3/8/8/8/8/8/4P3/4K3 w - - 255 200",
    };
    for (const char* fen : fens) {
        setPosition(fen);
        EXPECT_EQ(exportFen(fenFullMoveNumber(fen)), fen);
    }
    EXPECT_EQ(fenFullMoveNumber("4k3/8/8/8/8/8/8/4K3 w - - 3 42"), 42);
    EXPECT_EQ(fenFullMoveNumber("4k3/8/8/8/8/8/8/4K3 w - -"), 1);
}

TEST(MoveText, ConversionsFollowTheBoard) {
    struct Case {
        const char* fen;
        const char* text;
        Move expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", encodeMove(sq("e1"), sq("g1"), CastleFlag)},
        // The same text with a rook on e1 is an ordinary move.
        {"4k3/4p3/8/8/8/8/8/K3R3 w - - 0 1", "e1g1", encodeMove(sq("e1"), sq("g1"))},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8Q", encodeMove(sq("e7"), sq("e8"))},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", encodeMove(sq("e7"), sq("e8"), PromotionQueen)},
        // The bishop kind follows the square: a8 is light (as h1), b8 dark.
        {"7k/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8b", encodeMove(sq("b7"), sq("b8"), PromotionDarkBishop)},
        {"7k/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8b", encodeMove(sq("a7"), sq("a8"), PromotionLightBishop)},
        {"7k/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", encodeMove(sq("a7"), sq("a8"), PromotionKnight)},
        {"7k/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8r", encodeMove(sq("a7"), sq("a8"), PromotionRook)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", encodeMove(sq("e5"), sq("d6"), EnPassantKind)},
        // A knight move to the en-passant square is no en-passant capture.
        {"4k3/8/8/3pP3/8/4N3/8/4K3 w - d6 0 1", "e3d5", encodeMove(sq("e3"), sq("d5"))},
        {"4k3/8/8/3pP3/1N6/8/8/4K3 w - d6 0 1", "b4d5", encodeMove(sq("b4"), sq("d5"))},
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        EXPECT_EQ(textToMove(c.text), c.expected) << c.fen << " " << c.text;
    }

    MoveText out;
    moveToText(encodeMove(sq("e1"), sq("g1"), CastleFlag), out);
    EXPECT_STREQ(out, "e1g1");
    moveToText(encodeMove(sq("e5"), sq("d6"), EnPassantKind), out);
    EXPECT_STREQ(out, "e5d6");
    const struct { int kind; const char* text; } promotions[] = {
        {PromotionQueen, "a7a8q"}, {PromotionRook, "a7a8r"}, {PromotionLightBishop, "a7a8b"},
        {PromotionDarkBishop, "a7a8b"}, {PromotionKnight, "a7a8n"}};
    for (const auto& p : promotions) {
        moveToText(encodeMove(sq("a7"), sq("a8"), p.kind), out);
        EXPECT_STREQ(out, p.text);
    }
}

TEST(Fen, SideToMoveIsALowerCaseWOrB) {
    struct Case {
        const char* side;
        int turn;  // -1: refused
    } cases[] = {
        {"w", White}, {"b", Black},
        // Refused, not read as White: upper case too, as FEN letters carry
        // a colour by their case everywhere else.
        {"x", -1}, {"W", -1}, {"B", -1}, {"white", -1}, {"wb", -1}, {"bw", -1}, {"-", -1}, {"0", -1},
    };
    for (const Case& c : cases) {
        setPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 9");
        const std::string before = exportFen();
        const std::string fen = std::string("4k3/8/8/8/8/8/4P3/4K3 ") + c.side + " - - 0 1";
        const char* error = nullptr;
        const bool accepted = setupFromFen(fen.c_str(), &error);
        EXPECT_EQ(accepted, c.turn >= 0) << fen;
        if (accepted) {
            EXPECT_EQ(current->turn, c.turn) << fen;
        } else {
            ASSERT_NE(error, nullptr) << fen;
            EXPECT_STREQ(error, "the side to move is neither 'w' nor 'b'") << fen;
            EXPECT_EQ(exportFen(), before) << fen;
        }
    }
}

TEST(Fen, HalfMoveClockField) {
    struct Case {
        const char* tail;  // the fields after the en-passant one
        int clock;
    } cases[] = {
        {"37 80", 37}, {"0 1", 0}, {"100 1", 100}, {"255 1", 255},
        // Beyond the record's range: clamped, however many digits.
        {"256 1", 255}, {"99999999999999999999999 1", 255},
        // Absent or not a number: as from a fresh start.
        {"", 0}, {"abc 1", 0}, {"-3 1", 0}, {"+5 1", 0}, {"12x 1", 0}, {"- 1", 0},
    };
    for (const Case& c : cases) {
        const std::string fen = std::string("4k3/8/8/8/8/8/4P3/4K3 w - - ") + c.tail;
        setPosition(fen);
        EXPECT_EQ(current->halfMoveClock, c.clock) << fen;
        EXPECT_EQ(firstFields(exportFen(), 5), "4k3/8/8/8/8/8/4P3/4K3 w - - " + std::to_string(c.clock)) << fen;
        // The repetition count starts afresh whatever the clock: the key
        // history holds nothing before the set-up.
        EXPECT_EQ(current->reversiblePlies, 0) << fen;
    }
}
