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

search::SearchRequest readGoTokens(const char* line) {
    search::SearchRequest request;
    search::GoLimits& limits = request.limits;

    char buffer[InputLineSize];
    std::strncpy(buffer, line + 2, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = 0;
    char* save = nullptr;
    char* token = strtok_r(buffer, " ", &save);
    bool ponder = false;
    while (token) {
        char* next = strtok_r(nullptr, " ", &save);
        auto limit = [&](int& field) {
            field = numberOf(next);
            request.infinite = false;
            if (next) next = strtok_r(nullptr, " ", &save);
        };
        if (!std::strcmp(token, "wtime")) limit(limits.whiteTime);
        else if (!std::strcmp(token, "btime")) limit(limits.blackTime);
        else if (!std::strcmp(token, "winc")) limit(limits.whiteIncrement);
        else if (!std::strcmp(token, "binc")) limit(limits.blackIncrement);
        else if (!std::strcmp(token, "movestogo")) limit(limits.movesToGo);
        else if (!std::strcmp(token, "movetime")) {
            limit(limits.moveTime);
            limits.fixedTime = true;
        } else if (!std::strcmp(token, "depth")) {
            limits.maxDepth = search::maxDepthFor(numberOf(next));
            request.infinite = true;
            if (next) next = strtok_r(nullptr, " ", &save);
        } else if (!std::strcmp(token, "nodes")) {
            // A count, not a clock: it leaves the mode as it is.
            limits.nodeLimit = next && next[0] != '-' ? std::strtoull(next, nullptr, 10) : 0;
            if (next) next = strtok_r(nullptr, " ", &save);
        } else if (!std::strcmp(token, "mate")) {
            // Not a clock either: the search ends once it has proven the mate.
            const int moves = numberOf(next);
            limits.mate = moves > 0 ? moves : 0;
            if (next) next = strtok_r(nullptr, " ", &save);
        } else if (!std::strcmp(token, "infinite")) {
            request.infinite = true;
        } else if (!std::strcmp(token, "ponder")) {
            ponder = true;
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
                next = strtok_r(nullptr, " ", &save);
            }
            // The token that ended the list is read as the next limit.
        }
        token = next;
    }
    if (ponder) {
        limits.ponder = true;
        request.infinite = true;
    }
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
