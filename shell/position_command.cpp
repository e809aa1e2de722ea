// "position [startpos | fen <FEN>] [moves <move> ...]".
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/tt.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/uci.h"

namespace shell {

namespace {

using namespace board;

// The game's moves may fill the key history only so far that the deepest
// search line still fits behind them.
constexpr int MaxGameKeys = KeyHistorySize - StackSize;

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
        int lastRank = current->turn == White ? 7 : 0;
        if (isPawn(placement.squares[moveFrom(move)]) && rankOf(moveTo(move)) == lastRank &&
            !isPromotion(move))
            move = Move((move & 0x0FFF) | PromotionQueen);
        // Every record of the game gets its attack and pin sets; the legal
        // move list reads them too.
        eval::evaluate();
        if (!isLegalMove(move)) {
            say("info string moves stop at %s: not a legal move", moveText);
            return;
        }
        if (historyTop + 1 >= MaxGameKeys) keepReversibleStretch();

        if (current->turn == Black) engine.rootFullMove++;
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
    if (fen) fen += 4;
    // The line comes in normal form: "position fen" with nothing after it
    // has lost its blank, and is an empty FEN, not the start.
    else if (std::strcmp(line, "position fen") == 0) fen = line + std::strlen(line);
    if (fen) {
        fenText.assign(fen, moves && moves > fen ? std::size_t(moves - fen) : std::strlen(fen));
    }
    const char* error = nullptr;
    std::string notes;
    if (!setupFromFen(fenText.c_str(), &error, &notes)) {
        say("info string position refused: %s", error);
        return;
    }
    if (!notes.empty()) say("info string %s", notes.c_str());
    search::advanceDateForNewPosition();
    engine.rootFullMove = fenFullMoveNumber(fenText.c_str());
    if (moves) playMoves(moves + 6);
}

}  // namespace shell
