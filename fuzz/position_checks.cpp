/*
 * Takes the accepted root position through the engine's own export and set-up, then through
 * evaluation, move text and make/unmake. Key, FEN, castling data and clock are copied first,
 * because setupFromFen rewrites the same record and global castling squares they come from. The
 * move loop therefore works on the position read back from the FEN. A failed check prints the FEN
 * exported at the start and aborts.
 */
#include "fuzz/position_checks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/castling.h"
#include "board/fen.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"

namespace fuzz_support {

namespace {

[[noreturn]] void fail(const char* what, const std::string& fen) {
    std::fprintf(stderr, "position check failed: %s\n  fen: %s\n", what, fen.c_str());
    std::abort();
}

// Placement, side, castling, en passant and the half-move clock: all
// but the full-move number, which the record does not hold.
std::string fiveFields(const std::string& fen) {
    // From the second search on, one is added to step past the blank just found. The fifth blank
    // ends the half-move clock, so "... w - - 0 1" is cut before the 1; with fewer blanks end is
    // npos and the whole text is kept.
    std::size_t end = 0;
    for (int i = 0; i < 5 && end != std::string::npos; i++) end = fen.find(' ', end + (i > 0));
    return fen.substr(0, end);
}

}  // namespace

void checkRootPosition() {
    board::current = board::positionStack;
    const board::Key key = board::positionStack[0].key;
    const std::string fen = board::exportFen();
    const board::CastlingSquares squares = board::castling.squares;
    const int rights = board::positionStack[0].castleRights;
    const int clock = board::positionStack[0].halfMoveClock;
    if (board::positionStack[0].reversiblePlies > board::historyTop)
        fail("the repetition count reaches before the key history", fen);

    const char* error = nullptr;
    if (!board::setupFromFen(fen.c_str(), &error)) fail(error ? error : "own FEN refused", fen);
    if (board::positionStack[0].key != key) fail("key changed by the FEN round trip", fen);
    const std::string again = board::exportFen();
    if (fiveFields(again) != fiveFields(fen)) fail(("FEN changed by the round trip to " + again).c_str(), fen);
    if (board::positionStack[0].halfMoveClock != clock) fail("half-move clock changed by the round trip", fen);
    if (board::positionStack[0].castleRights != rights) fail("castling rights changed by the round trip", fen);
    // Squares are compared only for rights still held; those of a lost right may differ after the
    // round trip.
    for (int c = 0; c < 2; c++)
        for (int wing = 0; wing < 2; wing++)
            if ((rights & board::rightOf(c, wing)) &&
                (board::castling.squares.king[c] != squares.king[c] ||
                 board::castling.squares.rook[c][wing] != squares.rook[c][wing]))
                fail("castling squares changed by the round trip", fen);

    eval::evaluate();
    board::Move moves[board::MaxLegalMoves];
    const int count = board::legalMovesForTurn(moves);
    if (count < 0 || count > board::MaxLegalMoves) fail("legal move count out of range", fen);
    for (int i = 0; i < count; i++) {
        board::MoveText text;
        board::moveToText(moves[i], text);
        if (board::textToMove(text) != moves[i]) fail("move text does not read back", fen);
        board::makeMoveForTurn(moves[i]);
        eval::evaluate();
        board::unmakeMoveForTurn(moves[i]);
        // The next move in the list belongs to the root, so current must point there again as well
        // as the key matching.
        if (board::current != board::positionStack || board::positionStack[0].key != key)
            fail("make and unmake do not restore the key", fen);
    }
}

}  // namespace fuzz_support
