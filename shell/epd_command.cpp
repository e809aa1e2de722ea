// "epd": every position of op.epd in the working directory searched for two
// seconds, one summary line each: the depth reached, the average depth so
// far and the speed over all of them. Reports stay off afterwards, until
// the next new-game reset.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/position.h"
#include "platform/clock.h"
#include "search/search_run.h"
#include "search/tt.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/uci.h"

namespace shell {

namespace {

constexpr int MaxEpdPositions = 4000;
constexpr int EpdSearchMs = 2000;

struct EpdTotals {
    int positionCount = 0;
    std::int64_t depthSum = 0;
    std::int64_t totalTime = 1;
    std::int64_t totalNodes = 0;
};

char epdLine[InputLineSize];

// The placement and side, castling and en-passant fields of a line; EPD
// operations after them are ignored.
bool setUpLine(char* line, int number) {
    if (char* end = std::strchr(line, '\n')) *end = 0;
    const char* error = nullptr;
    std::string notes;
    if (!board::setupFromFen(line, &error, &notes)) {
        say("info string epd position %d refused: %s", number, error);
        return false;
    }
    if (!notes.empty()) say("info string epd position %d: %s", number, notes.c_str());
    search::advanceDateForNewPosition();
    return true;
}

bool isBlank(const char* line) {
    for (; *line; line++)
        if (*line != ' ' && *line != '\t' && *line != '\r' && *line != '\n') return false;
    return true;
}

}  // namespace

void epdCommand() {
    std::FILE* file = std::fopen("op.epd", "r");
    if (!file) {
        say("File not found");
        return;
    }
    engine.reportsOn = false;
    EpdTotals totals;
    search::SearchRequest request;
    request.mode = search::SearchMode::Epd;
    request.infinite = false;
    request.limits.fixedTime = true;
    request.limits.moveTime = EpdSearchMs;
    request.limits.maxDepth = 127;

    while (totals.positionCount < MaxEpdPositions && std::fgets(epdLine, sizeof epdLine, file)) {
        if (isBlank(epdLine)) continue;
        // Every line is a position and is counted; one the engine cannot
        // set up, or one without a legal move, is not searched or printed.
        totals.positionCount++;
        if (!setUpLine(epdLine, totals.positionCount)) continue;
        const std::uint32_t start = platform::tickMs();
        const search::SearchOutcome outcome = search::run(request);
        if (!outcome.stopped) continue;
        // The two seconds are up (or a "stop" came): the depth in progress counts.
        totals.totalTime += platform::tickMs() - start;
        totals.totalNodes += std::int64_t(outcome.nodes);
        totals.depthSum += outcome.depthPlies;
        say("Position %d: %d [%f, %d]", totals.positionCount, outcome.depthPlies,
            double(totals.depthSum) / totals.positionCount,
            int(totals.totalNodes * 1000 / totals.totalTime));
    }
    if (totals.positionCount == 0) say("Empty file");
    std::fclose(file);
}

}  // namespace shell
