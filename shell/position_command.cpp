// "position [startpos | fen <FEN>] [moves <move> ...]".
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/uci.h"

namespace shell {

namespace {

using namespace board;

// The game's moves may fill the key history only so far that the deepest
// search line still fits behind them.
constexpr int MaxGameKeys = KeyHistorySize - StackSize;

// Why the move cannot be played here, or nullptr. Until moves are checked
// against the legal move list, this refuses what would corrupt the board:
// no man of the side to move on the origin, an own man or a king on the
// destination, a castling move without its right, rook or free path, a
// promotion kind on a move that does not promote.
const char* refusal(Move move) {
    const int us = current->turn;
    const int mover = placement.squares[moveFrom(move)];
    const int target = placement.squares[moveTo(move)];
    if (!mover || colorOf(mover) != us) return "its origin holds no man of the side to move";
    if (target && (colorOf(target) == us || isKing(target))) return "its destination cannot be taken";
    if (isCastling(move)) {
        for (const CastlingWing& wing : castlingWings[us])
            if (moveFrom(move) == wing.kingFrom && moveTo(move) == wing.kingTo)
                return (current->castleRights & wing.right) && !(occupancy() & wing.mustBeEmpty)
                           ? nullptr
                           : "castling is not possible";
        return "a king moves one square";
    }
    int lastRank = us == White ? 7 : 0;
    if (isPromotion(move) && (!isPawn(mover) || rankOf(moveTo(move)) != lastRank))
        return "only a pawn reaching the last rank promotes";
    return nullptr;
}

// Plays the move list; stops at the first move it cannot play.
void playMoves(const char* text) {
    while (*text) {
        const char* start = text;
        char moveText[6] = {};
        for (int i = 0; i < 4 && text[i]; i++) moveText[i] = text[i];
        if (!isCoordinateText(moveText)) {
            say("info string moves stop at '%.8s': not a move in coordinates", start);
            return;
        }
        text += 4;
        if (*text && *text != ' ') moveText[4] = *text++;

        Move move = textToMove(moveText);
        if (const char* why = refusal(move)) {
            say("info string moves stop at %s: %s", moveText, why);
            return;
        }
        int lastRank = current->turn == White ? 7 : 0;
        if (isPawn(placement.squares[moveFrom(move)]) && rankOf(moveTo(move)) == lastRank &&
            !isPromotion(move))
            move = Move((move & 0x0FFF) | PromotionQueen);
        if (historyTop + 1 >= MaxGameKeys) {
            say("info string moves stop at %s: the game is longer than the engine can hold", moveText);
            return;
        }

        if (current->turn == Black) engine.rootFullMove++;
        // Every record of the game gets its attack and pin sets.
        eval::evaluate();
        makeMoveForTurn(move);
        positionStack[0] = positionStack[1];
        current = positionStack;

        while (*text == ' ') text++;
    }
}

}  // namespace

void positionCommand(const char* line) {
    const char* fen = std::strstr(line, "fen ");
    const char* moves = std::strstr(line, "moves ");
    std::string fenText = StartFen;
    if (fen) {
        fen += 4;
        fenText.assign(fen, moves && moves > fen ? std::size_t(moves - fen) : std::strlen(fen));
    }
    const char* error = nullptr;
    if (!setupFromFen(fenText.c_str(), &error)) {
        say("info string position refused: %s", error);
        return;
    }
    engine.rootFullMove = fenFullMoveNumber(fenText.c_str());
    if (moves) playMoves(moves + 6);
}

}  // namespace shell
