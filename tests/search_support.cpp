/*
 * Empties the state that searches share and runs null-window searches from record 0 of the
 * position stack. The position is set up after the reset and before a search. valueAtRoot repeats
 * scoutAtRoot without clearing the tables in between.
 */
#include "tests/search_support.h"

#include <cstring>

#include "board/position.h"
#include "eval/evaluate.h"
#include "search/move_stats.h"
#include "search/node_count.h"
#include "search/search_flags.h"
#include "search/searches.h"
#include "search/tt.h"
#include "tests/test_support.h"

namespace testing_support {

void freshSearchState() {
    initEngineTables();
    // Mapped again whenever another test left tables of another size
    // (a "Hash" option it set); the option's size stays what it was.
    constexpr std::uint32_t count = 65536 * 4;
    if (board::ttMappedMask != count - 4 || search::pvMappedMask == 0) {
        const std::uint32_t savedCount = search::ttCount, savedMask = search::ttMask;
        search::setTableSize(count);
        search::createHashTables();
        search::ttCount = savedCount;
        search::ttMask = savedMask;
    }
    search::clearHashTables();
    search::resetMoveStats();
    // Record 0, the root, is left out, so the size is one record short of the array.
    std::memset(board::positionStack + 1, 0, sizeof board::positionStack - sizeof board::positionStack[0]);
    search::resetNodeCounts();
    search::inSearchPoll = nullptr;
}

int scoutAtRoot(int beta, int depth, int flags) {
    // Must come first: the evaluation goes into the record current points to.
    board::current = board::positionStack;
    eval::evaluate();
    return board::current->turn == board::White ? search::scoutSearch<board::White>(beta, depth, flags)
                                                : search::scoutSearch<board::Black>(beta, depth, flags);
}

int valueAtRoot(int depth) {
    int lower = -search::MateValue, upper = search::MateValue;
    int guess = 0;
    while (lower < upper) {
        // A repeat at beta == lower could not raise the bound, hence the + 1. If 0 returns 30,
        // lower is 30; beta 31 returning 30 then closes the window.
        const int beta = guess == lower ? guess + 1 : guess;
        guess = scoutAtRoot(beta, depth, search::ProbeInQuiescence);
        if (guess < beta)
            upper = guess;
        else
            lower = guess;
    }
    return guess;
}

}  // namespace testing_support
