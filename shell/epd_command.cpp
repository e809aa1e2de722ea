// "epd": every position of op.epd in the working directory searched for two
// seconds, one summary line each: the depth reached, the average depth so
// far and the speed over all of them. Reports stay off afterwards, until
// the next new-game reset.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "platform/non_local_exit.h"
#include "search/limits.h"
#include "search/node_count.h"
#include "search/root_snapshot.h"
#include "search/root_state.h"
#include "search/search_control.h"
#include "search/think.h"
#include "search/time_manager.h"
#include "search/tt.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/uci.h"
#include "smp/split_point.h"

namespace shell {

namespace {

constexpr int MaxEpdPositions = 4000;
constexpr int EpdSearchMs = 2000;

// The running totals live outside the frame that the stop returns to:
// locals changed after the jump point was saved are lost by the jump.
struct EpdTotals {
    int positionCount;
    std::int64_t depthSum;
    std::int64_t totalTime;
    std::int64_t totalNodes;
};

EpdTotals totals;
std::FILE* epdFile;
char epdLine[InputLineSize];

// The placement and side, castling and en-passant fields of a line; EPD
// operations after them are ignored.
bool setUpLine(char* line) {
    if (char* end = std::strchr(line, '\n')) *end = 0;
    const char* error = nullptr;
    if (!board::setupFromFen(line, &error)) return false;
    search::advanceDateForNewPosition();
    eval::evaluate();
    search::buildRootList();
    return true;
}

void limitsForOnePosition() {
    search::control.infiniteMode = false;
    search::softLimit = 100000000;
    search::goLimits.fixedTime = true;
    search::hardLimit = EpdSearchMs;
    search::goLimits.maxDepth = 127;
    search::goLimits.nodeLimit = 0;
    search::control.stopRequested = false;
    search::resetNodeCounts();
    search::searchStart = platform::tickMs();
}

void reportPosition() {
    totals.totalTime += platform::tickMs() - search::searchStart;
    totals.totalNodes += std::int64_t(search::nodeTotal->load());
    const int depth = search::rootState.lastDepth / 2;
    totals.depthSum += depth;
    say("Position %d: %d [%f, %d]", totals.positionCount, depth,
        double(totals.depthSum) / totals.positionCount,
        int(totals.totalNodes * 1000 / totals.totalTime));
}

}  // namespace

void epdCommand() {
    epdFile = std::fopen("op.epd", "r");
    if (!epdFile) {
        say("File not found");
        return;
    }
    search::control.infiniteMode = true;
    engine.reportsOn = false;
    totals = EpdTotals{0, 0, 1, 0};

    while (totals.positionCount < MaxEpdPositions && std::fgets(epdLine, sizeof epdLine, epdFile)) {
        // A line the engine cannot play from is passed over.
        if (!setUpLine(epdLine) || search::rootList.count == 0) continue;
        limitsForOnePosition();
        totals.positionCount++;
        search::saveRootSnapshot();
        if (ZORV_MARK_JUMP_POINT(search::rootAbort) != 0) {
            // The two seconds are up (or a "stop" came): the depth in progress counts.
            search::restoreRootSnapshot();
            if (smp::splittingEnabled()) smp::stopSplitsFrom(0);
            smp::setOwnActive(false);
            search::control.searching = false;
            reportPosition();
            continue;
        }
        for (int depth = 4; depth < 128; depth += 2) {
            search::rootState.lastDepth = depth;
            search::control.searching = true;
            smp::setOwnActive(true);
            search::rootSearch(-32760, 32760, depth);
        }
        search::control.searching = false;
        smp::setOwnActive(false);
    }
    if (totals.positionCount == 0) say("Empty file");
    std::fclose(epdFile);
}

}  // namespace shell
