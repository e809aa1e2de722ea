// "go" and its limit tokens.
#include <cstdlib>
#include <cstring>

#include "board/legal_moves.h"
#include "board/move_text.h"
#include "eval/evaluate.h"
#include "search/search_run.h"
#include "shell/engine_state.h"
#include "smp/split_point.h"
#include "shell/output.h"
#include "shell/uci.h"

namespace shell {

namespace {

// Decimal integer, 0 when the token is not a number; clamped so that
// later arithmetic on it cannot overflow.
int numberOf(const char* token) {
    long long value = token ? std::atoll(token) : 0;
    if (value > 1000000000LL) value = 1000000000LL;
    if (value < -1000000000LL) value = -1000000000LL;
    return int(value);
}

}  // namespace

// Every limit given applies, whatever the order: a clock, a move time, a
// depth, a node count and a mate to find together end the search at the
// first one reached. Only "infinite" and "ponder" hold the clock off.
search::SearchRequest readGoTokens(const char* line) {
    search::SearchRequest request;
    search::GoLimits& limits = request.limits;

    char buffer[InputLineSize];
    std::strncpy(buffer, line + 2, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = 0;
    constexpr const char* Blanks = " \t";
    char* save = nullptr;
    char* token = strtok_r(buffer, Blanks, &save);
    bool clock = false;
    while (token) {
        char* next = strtok_r(nullptr, Blanks, &save);
        // A token's number; the token after it is the next one read.
        auto numberToken = [&]() {
            const char* number = next;
            if (next) next = strtok_r(nullptr, Blanks, &save);
            return number;
        };
        auto clockLimit = [&](int& field) {
            field = numberOf(numberToken());
            clock = true;
        };
        if (!std::strcmp(token, "wtime")) clockLimit(limits.whiteTime);
        else if (!std::strcmp(token, "btime")) clockLimit(limits.blackTime);
        else if (!std::strcmp(token, "winc")) clockLimit(limits.whiteIncrement);
        else if (!std::strcmp(token, "binc")) clockLimit(limits.blackIncrement);
        else if (!std::strcmp(token, "movestogo")) clockLimit(limits.movesToGo);
        else if (!std::strcmp(token, "movetime")) {
            clockLimit(limits.moveTime);
            limits.fixedTime = true;
        } else if (!std::strcmp(token, "depth")) {
            limits.maxDepth = search::maxDepthFor(numberOf(numberToken()));
        } else if (!std::strcmp(token, "nodes")) {
            const char* count = numberToken();
            limits.nodeLimit = count && count[0] != '-' ? std::strtoull(count, nullptr, 10) : 0;
        } else if (!std::strcmp(token, "mate")) {
            // The search ends once it has proven the mate.
            const int moves = numberOf(numberToken());
            limits.mate = moves > 0 ? moves : 0;
        } else if (!std::strcmp(token, "infinite")) {
            limits.infinite = true;
        } else if (!std::strcmp(token, "ponder")) {
            limits.ponder = true;
        } else if (!std::strcmp(token, "searchmoves")) {
            limits.searchMoveCount = 0;
            // The legal move list reads the root's attack and pin sets.
            eval::evaluate();
            while (next && next[0] >= 'a' && next[0] <= 'h' && next[1] >= '1' && next[1] <= '8') {
                char text[6] = {};
                std::strncpy(text, next, 5);
                if (board::isCoordinateText(text)) {
                    const board::Move move = board::textToMove(text);
                    if (!board::isLegalMove(move))
                        say("info string searchmoves leaves out %s: not a legal move", text);
                    else if (limits.searchMoveCount < search::MaxSearchMoves)
                        limits.searchMoves[limits.searchMoveCount++] = move;
                }
                next = strtok_r(nullptr, Blanks, &save);
            }
            // The token that ended the list is read as the next limit.
        }
        token = next;
    }
    request.infinite = !clock || limits.infinite || limits.ponder;
    return request;
}

void goCommand(const char* line) {
    if (std::strncmp(line, "go perft ", 9) == 0) {
        perftCommand(numberOf(line + 9));
        return;
    }
    // A lost child is started again here; the search does not wait for it,
    // the child joins once it is ready.
    checkChildren(false);
    search::run(readGoTokens(line));
    // A "ucinewgame" or restart that came during the search is due now,
    // unless the search holds its move: then once "stop" has printed it.
    if (!search::busy()) applyPendingResets();
}

}  // namespace shell
