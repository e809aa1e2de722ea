#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "board/castling.h"
#include "board/fen.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "board/record_setup.h"
#include "eval/evaluate.h"
#include "eval/pst.h"
#include "tests/games_corpus.h"
#include "tests/test_support.h"

using namespace board;
using testing_support::playOnRoot;
using testing_support::setPosition;

namespace {

constexpr Square sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

std::string firstFields(const std::string& fen, int count = 4) {
    std::size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; i++) end = fen.find(' ', end + 1);
    return fen.substr(0, end);
}

// Every incremental field of the current record against a computation from scratch.
void expectRecordMatchesScratch(const std::string& where) {
    PositionState fresh = *current;
    computeRecord(fresh);
    EXPECT_EQ(current->key, fresh.key) << where;
    EXPECT_EQ(current->pawnKey, fresh.pawnKey) << where;
    EXPECT_EQ(current->material, fresh.material) << where;
    EXPECT_EQ(current->pstScore, fresh.pstScore) << where;
    const Bitboard* bb = placement.pieceBB;
    for (Square s = 0; s < 64; s++) {
        if (isSlider(placement.squares[s])) {
            EXPECT_EQ(current->sliderAttacks[s], fresh.sliderAttacks[s]) << where << " square " << s;
        }
    }
    // The placement's own invariant: squares and bitboards agree.
    for (Square s = 0; s < 64; s++) {
        int code = placement.squares[s];
        for (int c = 2; c < 16; c++) ASSERT_EQ((bb[c] >> s) & 1, Bitboard(c == code)) << where;
        ASSERT_EQ((bb[White] >> s) & 1, Bitboard(code && !(code & 1))) << where;
        ASSERT_EQ((bb[Black] >> s) & 1, Bitboard(code && (code & 1))) << where;
    }
}

struct Snapshot {
    BoardState board;
    PositionState* top;
    int historyTop;
    int halfMoveClock;
    int reversiblePlies;

    static Snapshot take() {
        return {placement, current, board::historyTop, current->halfMoveClock, current->reversiblePlies};
    }
    void expectRestored(const std::string& where) const {
        EXPECT_EQ(std::memcmp(&board, &placement, sizeof board), 0) << where;
        EXPECT_EQ(top, current) << where;
        EXPECT_EQ(historyTop, board::historyTop) << where;
        EXPECT_EQ(halfMoveClock, current->halfMoveClock) << where;
        EXPECT_EQ(reversiblePlies, current->reversiblePlies) << where;
    }
};

}  // namespace

// Plays every game of the corpus: after each move the record equals a
// recomputation, the FEN equals the game's (its half-move clock too,
// castlings included), a fresh set-up of that FEN gives the same keys and
// clock, and unmake restores the board exactly.
TEST(MakeMove, RealGamesAgainstRecomputation) {
    const auto& games = testing_support::gamesCorpus();
    ASSERT_EQ(games.size(), 150u);
    int plies = 0;
    for (std::size_t g = 0; g < games.size(); g++) {
        setPosition(StartFen);
        for (std::size_t i = 0; i < games[g].size(); i++) {
            const auto& ply = games[g][i];
            const std::string where = "game " + std::to_string(g) + " ply " + std::to_string(i) + " " + ply.move;
            Snapshot before = Snapshot::take();
            Move move = textToMove(ply.move.c_str());
            makeMoveForTurn(move);
            expectRecordMatchesScratch(where);
            ASSERT_EQ(firstFields(exportFen(), 5), firstFields(ply.fen, 5)) << where;
            unmakeMoveForTurn(move);
            before.expectRestored(where);

            playOnRoot(ply.move);
            // A fresh set-up of the same position keys it the same way.
            const PositionState played = positionStack[0];
            const BoardState playedBoard = placement;
            const int playedTop = historyTop;
            static Key savedHistory[KeyHistorySize];
            std::memcpy(savedHistory, keyHistory, sizeof keyHistory);
            setPosition(ply.fen);
            EXPECT_EQ(current->key, played.key) << where;
            EXPECT_EQ(current->pawnKey, played.pawnKey) << where;
            EXPECT_EQ(current->material, played.material) << where;
            EXPECT_EQ(current->pstScore, played.pstScore) << where;
            EXPECT_EQ(current->castleRights, played.castleRights) << where;
            EXPECT_EQ(current->epSquare, played.epSquare) << where;
            EXPECT_EQ(current->halfMoveClock, played.halfMoveClock) << where;
            positionStack[0] = played;
            placement = playedBoard;
            historyTop = playedTop;
            std::memcpy(keyHistory, savedHistory, sizeof keyHistory);
            plies++;
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(plies, 20000);
}

// Moves that games rarely show, each checked against recomputation and undone exactly.
TEST(MakeMove, RareMovesAgainstRecomputation) {
    struct Case {
        const char* fen;
        const char* move;
    } cases[] = {
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8b"},  // capture, dark square
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8b"},  // light square
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8r"},
        {"4k3/8/8/8/8/8/p7/1R2K3 b - - 0 1", "a2b1q"},
        {"4k3/8/8/8/8/8/p7/1R2K3 b - - 0 1", "a2a1n"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6"},
        {"4k3/8/8/8/4pP2/8/8/4K3 b - f3 0 1", "e4f3"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4"},
        // Sliders on every line through the squares a move changes.
        {"q3k2b/8/2r5/3pP3/8/1B3Q2/8/R3K2R w KQ d6 0 1", "e5d6"},
        {"q3k2b/8/2r5/3pP3/8/1B3Q2/8/R3K2R w KQ d6 0 1", "e1c1"},
        {"q3k2b/8/2r5/3pP3/8/1B3Q2/8/R3K2R w KQ d6 0 1", "f3c6"},
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        Snapshot before = Snapshot::take();
        Move move = textToMove(c.move);
        makeMoveForTurn(move);
        expectRecordMatchesScratch(std::string(c.fen) + " " + c.move);
        unmakeMoveForTurn(move);
        before.expectRestored(std::string(c.fen) + " " + c.move);
    }
}

// Random games from Fischer random starting arrays, castling whenever it
// is legal and a coin says so: after each move the record equals a
// recomputation, unmake restores the board, and the FEN written back sets
// up the same keys, rights and castling squares.
TEST(MakeMove, Chess960GamesAgainstRecomputation) {
    testing_support::Chess960Mode mode;
    std::uint64_t seed = 960;
    auto next = [&] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    int castlings = 0, plies = 0;
    for (int game = 0; game < 60; game++) {
        setPosition(testing_support::chess960StartFen(int(next() % 960)));
        for (int ply = 0; ply < 120; ply++) {
            eval::evaluate();
            Move moves[MaxLegalMoves];
            const int count = legalMovesForTurn(moves);
            if (count == 0 || current->reversiblePlies >= 100) break;
            Move move = moves[next() % std::uint64_t(count)];
            for (int i = 0; i < count; i++)
                if (isCastling(moves[i]) && next() % 2) move = moves[i];
            MoveText text;
            moveToText(move, text);
            const std::string where = exportFen() + " " + text;
            Snapshot before = Snapshot::take();
            makeMoveForTurn(move);
            expectRecordMatchesScratch(where);
            unmakeMoveForTurn(move);
            before.expectRestored(where);
            // The text reads back as the same move.
            ASSERT_EQ(textToMove(text), move) << where;

            castlings += isCastling(move);
            plies++;
            playOnRoot(text);
            const PositionState played = positionStack[0];
            const CastlingSquares squares = castling.squares;
            const std::string fen = exportFen();
            setPosition(fen);
            EXPECT_EQ(current->key, played.key) << where << " -> " << fen;
            EXPECT_EQ(current->pawnKey, played.pawnKey) << where;
            EXPECT_EQ(current->halfMoveClock, played.halfMoveClock) << where << " -> " << fen;
            EXPECT_EQ(current->castleRights, played.castleRights) << where << " -> " << fen;
            for (int c = 0; c < 2; c++)
                for (int wing = 0; wing < 2; wing++)
                    if (played.castleRights & rightOf(c, wing)) {
                        EXPECT_EQ(castling.squares.rook[c][wing], squares.rook[c][wing]) << fen;
                        EXPECT_EQ(castling.squares.king[c], squares.king[c]) << fen;
                    }
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(castlings, 60);
    EXPECT_GT(plies, 3000);
}

TEST(MakeMove, MaterialOverflowFollowsTheCounts) {
    // A third white queen sets the flag; taking one of the three clears it.
    setPosition("3qk3/P7/8/8/8/8/8/QQ2K3 w - - 0 1");
    EXPECT_FALSE(current->material & materialOverflow);
    playOnRoot("a7a8q");
    EXPECT_TRUE(current->material & materialOverflow);
    playOnRoot("d8a8");
    EXPECT_FALSE(current->material & materialOverflow);
    EXPECT_EQ(current->material, 2 * 1 + 3);

    // With two white dark-square bishops still on the board it stays set.
    setPosition("3qk3/P7/8/8/8/8/8/QQB1KB2 w - - 0 1");
    EXPECT_FALSE(current->material & materialOverflow);
    playOnRoot("a7a8q");
    playOnRoot("d8a8");
    EXPECT_FALSE(current->material & materialOverflow);
    setPosition("3qk3/P7/8/8/8/8/8/QQB1K1B1 w - - 0 1");  // c1 and g1 are both dark
    EXPECT_TRUE(current->material & materialOverflow);
    playOnRoot("a7a8q");
    playOnRoot("d8a8");
    EXPECT_TRUE(current->material & materialOverflow);

    // A second light-square bishop by promotion.
    setPosition("4k3/1P6/8/8/8/8/8/4KB2 w - - 0 1");
    playOnRoot("b7b8b");  // b8 is dark: a dark bishop next to the light one, in range
    EXPECT_FALSE(current->material & materialOverflow);
    setPosition("4k3/P7/8/8/8/8/8/4KB2 w - - 0 1");
    playOnRoot("a7a8b");  // a8 is light, like f1
    EXPECT_TRUE(current->material & materialOverflow);
}

TEST(MakeMove, FieldsOfTheChildRecord) {
    // Castling moves the rook everywhere and takes both white rights only.
    setPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    positionStack[0].reversiblePlies = 7;
    makeMoveForTurn(textToMove("e1g1"));
    EXPECT_EQ(placement.squares[sq("f1")], WhiteRook);
    EXPECT_EQ(placement.squares[sq("h1")], Empty);
    EXPECT_EQ(current->castleRights, BlackKingSide | BlackQueenSide);
    EXPECT_EQ(current->reversiblePlies, 0);
    unmakeMoveForTurn(current->lastMove);

    struct Case {
        const char* move;
        int rights;
        int reversible;
    } cases[] = {
        {"a1b1", 15 - WhiteQueenSide, 8},
        {"h1h8", 15 - WhiteKingSide - BlackKingSide, 0},
        {"e1e2", 15 - WhiteKingSide - WhiteQueenSide, 8},
        {"e1d1", 15 - WhiteKingSide - WhiteQueenSide, 8},
    };
    for (const Case& c : cases) {
        makeMoveForTurn(textToMove(c.move));
        EXPECT_EQ(current->castleRights, c.rights) << c.move;
        EXPECT_EQ(current->reversiblePlies, c.reversible) << c.move;
        unmakeMoveForTurn(current->lastMove);
    }

    // En passant: nothing recorded as captured, the pawn comes back on unmake.
    setPosition("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    makeMoveForTurn(textToMove("e5d6"));
    EXPECT_EQ(current->captured, 0);
    EXPECT_EQ(placement.squares[sq("d5")], Empty);
    unmakeMoveForTurn(current->lastMove);
    EXPECT_EQ(placement.squares[sq("d5")], BlackPawn);

    // A promotion with capture records the taken man and changes material by both weights.
    setPosition("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    int material = current->material;
    makeMoveForTurn(textToMove("a7b8q"));
    EXPECT_EQ(current->captured, BlackKnight);
    EXPECT_EQ(current->movedPiece, WhitePawn);
    EXPECT_EQ(placement.squares[sq("b8")], WhiteQueen);
    EXPECT_EQ(current->material, material - 3888 - 11664 + 1);

    // A double step keys the en-passant square only when a capture is
    // possible: the key is the one a fresh set-up of the position gets.
    setPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    const Key setUpKey = current->key;
    setPosition(StartFen);
    makeMoveForTurn(textToMove("e2e4"));
    EXPECT_EQ(current->epSquare, 0);
    EXPECT_EQ(current->key, setUpKey);
    setPosition("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    makeMoveForTurn(textToMove("e2e4"));
    EXPECT_EQ(current->epSquare, sq("e3"));
}

// The two counts of the child: the game's clock, reset only by captures
// and pawn moves, and the repetition count, which castling resets too.
// Both saturate at 255.
TEST(MakeMove, HalfMoveClockAndReversiblePlies) {
    struct Case {
        const char* fen;
        const char* move;
        int clock;
        int reversible;  // from 0 at the set-up
        bool chess960 = false;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 20 30", "a1b1", 21, 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 20 30", "e1f1", 21, 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 20 30", "e1g1", 21, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 20 30", "e1c1", 21, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 99 30", "e8g8", 100, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 20 30", "e8c8", 21, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 20 30", "a1a8", 0, 0},  // a capture
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 20 30", "e2e3", 0, 0},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 20 30", "e2e4", 0, 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 20 30", "e5d6", 0, 0},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 20 30", "a7a8q", 0, 0},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 20 30", "a7b8n", 0, 0},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 254 200", "g1f3", 255, 1},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 255 200", "g1f3", 255, 1},
        // Fischer random castlings, one with the king staying on its square.
        {"4k3/8/8/8/8/8/8/rRK4R w HB - 20 30", "c1b1", 21, 0, true},
        {"4k3/8/8/8/8/8/8/rRK4R w HB - 20 30", "c1h1", 21, 0, true},
    };
    for (const Case& c : cases) {
        std::optional<testing_support::Chess960Mode> mode;
        if (c.chess960) mode.emplace();
        setPosition(c.fen);
        const std::string where = std::string(c.fen) + " " + c.move;
        Snapshot before = Snapshot::take();
        const Move move = textToMove(c.move);
        makeMoveForTurn(move);
        EXPECT_EQ(isCastling(move), c.reversible == 0 && c.clock != 0) << where;
        EXPECT_EQ(current->halfMoveClock, c.clock) << where;
        EXPECT_EQ(current->reversiblePlies, c.reversible) << where;
        unmakeMoveForTurn(move);
        before.expectRestored(where);
    }

    // The counts run on from the child's, move after move.
    setPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 20 30");
    for (const char* m : {"e1g1", "e8c8", "f1e1", "d8d1", "e1d1"}) playOnRoot(m);
    EXPECT_EQ(current->halfMoveClock, 0);  // e1d1 took the rook
    EXPECT_EQ(current->reversiblePlies, 0);
    setPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 20 30");
    for (const char* m : {"e1g1", "e8c8", "f1e1", "d8d2"}) playOnRoot(m);
    EXPECT_EQ(current->halfMoveClock, 24);
    EXPECT_EQ(current->reversiblePlies, 2);
}

TEST(MakeMove, NullMove) {
    // The key after it: the same men, the other side to move, no en passant.
    setPosition("4k3/8/8/3pP3/8/8/8/4K3 b - - 0 1");
    const Key setUpKey = current->key;
    setPosition("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    current->evalScore = 37;
    PositionState* parent = current;
    makeNullMove();
    EXPECT_EQ(current, parent + 1);
    EXPECT_EQ(current->key, setUpKey);
    EXPECT_EQ(current->evalScore, -37);
    EXPECT_EQ(current->epSquare, 0);
    EXPECT_EQ(current->reversiblePlies, 0);
    EXPECT_EQ(current->turn, Black);
    EXPECT_EQ(keyHistory[historyTop], current->key);
    unmakeNullMove();
    EXPECT_EQ(current, parent);
    EXPECT_EQ(historyTop, 0);

    // The game's clock runs on through a pass, as through the quiet move
    // it stands in for, so the search below it still meets the fifty-move
    // limit; it saturates like any other ply.
    for (int clock : {0, 100, 254, 255}) {
        setPosition("4k3/8/8/8/8/8/8/R3K3 w - - " + std::to_string(clock) + " 70");
        makeNullMove();
        EXPECT_EQ(current->halfMoveClock, std::min(clock + 1, 255)) << clock;
        EXPECT_EQ(isDrawByRule(), clock + 1 > 100) << clock;
        unmakeNullMove();
        EXPECT_EQ(current->halfMoveClock, clock);
    }
}

TEST(DrawByRule, FiftyMovesAndRepetitions) {
    // A game that reached 100 reversible plies has as many keys behind it.
    setPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    for (int i = 1; i <= 101; i++) keyHistory[i] = Key(i);
    historyTop = 101;
    keyHistory[historyTop] = current->key;
    current->reversiblePlies = 101;
    current->halfMoveClock = 101;
    EXPECT_TRUE(isDrawByRule());
    current->halfMoveClock = 100;
    EXPECT_FALSE(isDrawByRule());

    // The game's clock decides, not the plies the engine has seen: from a
    // set-up at 100 the next quiet move draws, with no keys behind it.
    struct Case {
        const char* fen;
        const char* move;
        bool drawn;
    } cases[] = {
        {"4k3/8/8/8/8/8/4P3/R3K3 w - - 100 80", "a1a2", true},
        {"4k3/8/8/8/8/8/4P3/R3K3 w - - 99 80", "a1a2", false},
        {"4k3/8/8/8/8/8/4P3/R3K3 w - - 100 80", "e2e3", false},
        {"r3k3/8/8/8/8/8/4P3/R3K3 w - - 100 80", "a1a8", false},
        {"4k3/8/8/8/8/8/4P3/R3K2R w K - 100 80", "e1g1", true},  // castling does not reset it
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        EXPECT_FALSE(isDrawByRule()) << c.fen;
        makeMoveForTurn(textToMove(c.move));
        EXPECT_EQ(isDrawByRule(), c.drawn) << c.fen << " " << c.move;
    }

    // Back and forth: the position four plies back repeats.
    setPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const char* moves[] = {"a1a2", "e8d8", "a2a1", "d8e8"};
    for (int i = 0; i < 4; i++) {
        makeMoveForTurn(textToMove(moves[i]));
        EXPECT_EQ(isDrawByRule(), i == 3) << i;
    }
    // After a null move the scan does not reach back before it.
    makeNullMove();
    makeMoveForTurn(textToMove("a1a2"));
    makeMoveForTurn(textToMove("e8d8"));
    makeMoveForTurn(textToMove("a2a1"));
    EXPECT_FALSE(isDrawByRule());
}
