// "go" and its limit tokens.
#include <cstdlib>
#include <cstring>

#include "board/legal_moves.h"
#include "board/move_text.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/limits.h"
#include "search/search_control.h"
#include "search/think.h"
#include "search/time_manager.h"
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

void readGoTokens(const char* line) {
    using search::goLimits;
    search::control.infiniteMode = true;
    goLimits = search::GoLimits{};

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
            search::control.infiniteMode = false;
            if (next) next = strtok_r(nullptr, " ", &save);
        };
        if (!std::strcmp(token, "wtime")) limit(goLimits.whiteTime);
        else if (!std::strcmp(token, "btime")) limit(goLimits.blackTime);
        else if (!std::strcmp(token, "winc")) limit(goLimits.whiteIncrement);
        else if (!std::strcmp(token, "binc")) limit(goLimits.blackIncrement);
        else if (!std::strcmp(token, "movestogo")) limit(goLimits.movesToGo);
        else if (!std::strcmp(token, "movetime")) {
            limit(goLimits.moveTime);
            goLimits.fixedTime = true;
        } else if (!std::strcmp(token, "depth")) {
            int n = numberOf(next);
            if (n > 1000) n = 1000;
            goLimits.maxDepth = 2 * n + 2;
            search::control.infiniteMode = true;
            if (next) next = strtok_r(nullptr, " ", &save);
        } else if (!std::strcmp(token, "nodes")) {
            // A count, not a clock: it leaves infiniteMode as it is.
            goLimits.nodeLimit = next && next[0] != '-' ? std::strtoull(next, nullptr, 10) : 0;
            if (next) next = strtok_r(nullptr, " ", &save);
        } else if (!std::strcmp(token, "infinite")) {
            search::control.infiniteMode = true;
        } else if (!std::strcmp(token, "ponder")) {
            ponder = true;
        } else if (!std::strcmp(token, "searchmoves")) {
            goLimits.searchMoveCount = 0;
            // The legal move list reads the root's attack and pin sets.
            eval::evaluate();
            while (next && next[0] >= 'a' && next[0] <= 'h' && next[1] >= '1' && next[1] <= '8') {
                char text[6] = {};
                std::strncpy(text, next, 5);
                if (board::isCoordinateText(text)) {
                    const board::Move move = board::textToMove(text);
                    if (!board::isLegalMove(move))
                        say("info string searchmoves leaves out %s: not a legal move", text);
                    else if (goLimits.searchMoveCount < search::MaxSearchMoves)
                        goLimits.searchMoves[goLimits.searchMoveCount++] = move;
                }
                next = strtok_r(nullptr, " ", &save);
            }
            // The token that ended the list is itself not interpreted.
            if (next) next = strtok_r(nullptr, " ", &save);
        }
        token = next;
    }
    if (ponder) {
        goLimits.ponder = true;
        search::control.infiniteMode = true;
    }
}

void goCommand(const char* line) {
    if (std::strncmp(line, "go perft ", 9) == 0) {
        perftCommand(numberOf(line + 9));
        return;
    }
    readGoTokens(line);
    search::computeLimits();
    search::control.stopRequested = false;
    search::searchStart = platform::tickMs();
    search::control.searching = true;
    smp::setOwnActive(true);
    // A timed search plays a move: one line is all it needs.
    if (!search::control.infiniteMode) search::control.multiPv = 1;
    engine.lastInfoTime = search::searchStart;
    search::think();
    search::control.searching = false;
    // A child lost during the search: the others start again.
    if (smp::peerLost) engine.restartPending = true;
    // A "ucinewgame" or restart that came during the search is due now.
    applyPendingResets();
}

}  // namespace shell
