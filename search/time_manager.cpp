#include "search/time_manager.h"

#include <cmath>
#include <cstdint>

#include "board/position.h"
#include "platform/clock.h"
#include "search/limits.h"
#include "search/root_state.h"
#include "search/search_control.h"

namespace search {

namespace {

constexpr std::int64_t MaxInt = 0x7FFFFFFF;

int clampToInt(std::int64_t value) {
    if (value > MaxInt) return int(MaxInt);
    if (value < -MaxInt) return int(-MaxInt);
    return int(value);
}

// true when 100 * elapsed exceeds percent of the soft limit; in 64 bits,
// since "movetime" makes the soft limit a hundred times the move time.
bool pastShare(int elapsed, int percent) {
    return 100 * std::int64_t(elapsed) > std::int64_t(percent) * timing.softLimit;
}

}  // namespace

void computeLimits() {
    const bool white = board::current->turn == board::White;
    int time = white ? goLimits.whiteTime : goLimits.blackTime;
    int increment = white ? goLimits.whiteIncrement : goLimits.blackIncrement;
    if (timing.ownClock == OwnClockUnset) {
        timing.ownClock = time / 10;
        timing.ownIncrement = increment / 10;
    }
    if (options.cpuTimeOption) {
        time = timing.ownClock;
        increment = timing.ownIncrement;
    }

    int movesToGo = goLimits.movesToGo;
    if (movesToGo != 0) movesToGo = movesToGo < 3 ? 1 : movesToGo - 1;

    const int reserve = time > 2001 ? 1000 : time / 2;
    const std::int64_t rest = time - reserve > 0 ? time - reserve : 0;
    const int n = movesToGo >= 1 && movesToGo <= 29 ? movesToGo : 29;

    // The lag is lost on every move, outside the engine but on the GUI's
    // clock: this move pays it out of what it may think, and the n moves
    // the clock is shared among pay it out of their common pool (their
    // increments first). With no lag this is the plain share of the clock.
    const std::int64_t lag = options.moveOverhead;
    const std::int64_t affordable = rest - lag > 0 ? rest - lag : 0;
    const std::int64_t pool = rest + (std::int64_t(increment) - lag) * n;
    // Where the increments cannot pay the plan's lag, a move still gets a
    // small part of what it can afford: a part of the clock, so that it
    // never runs the clock out by itself.
    const std::int64_t least = affordable / (4 * n);
    auto bounded = [&](std::int64_t limit) {
        if (limit < least) limit = least;
        return limit < affordable ? limit : affordable;
    };

    timing.hardLimit = int(bounded((pool < affordable ? pool : affordable) / 3));
    std::int64_t soft = pool / n;
    if (options.ponderOption) soft = soft * 120 / 100;  // the opponent's time is searched too
    timing.softLimit = clampToInt(bounded(soft));

    if (goLimits.fixedTime) {
        timing.hardLimit = goLimits.moveTime;
        timing.softLimit = clampToInt(std::int64_t(goLimits.moveTime) * 100);
    }
}

int elapsedMs() { return int(std::int32_t(platform::tickMs() - timing.start)); }

bool stopRuleSaysStop(int elapsed) {
    // An iteration started after half the hard limit would rarely finish.
    if (2 * std::int64_t(elapsed) > timing.hardLimit && !goLimits.fixedTime) return true;
    if (rootState.scoreDropFlag) return false;
    if (elapsed > timing.softLimit) return true;
    if (rootState.newBestFlag || rootState.failLowFlag) return false;
    if (pastShare(elapsed, 70)) return true;
    if (!rootState.noResearchFlag) return false;
    if (pastShare(elapsed, 60)) return true;
    // The more singular tests the best move passed, the sooner it is trusted.
    if (rootState.singularLevel < 1) return false;
    if (pastShare(elapsed, 30)) return true;
    if (rootState.singularLevel == 1) return false;
    return pastShare(elapsed, 20);
}

bool instantAnswer(const PvTtEntry& entry) {
    const int depth = entry.depth;
    const int lastDepth = rootState.lastDepth;
    if (depth < lastDepth - 8 || control.infiniteMode) return false;

    // Each missing half-ply makes the stored search sqrt(2) times cheaper
    // than the last one, whose time is known.
    int estimate = rootState.lastTime;
    if (depth < lastDepth)
        estimate = int(std::pow(0.5, (lastDepth - depth) * 0.5) * rootState.lastTime);
    if (estimate < 0) estimate = 0;

    // A move that passed a clear singular test at nearly full depth needs
    // less time behind it.
    int budget = timing.softLimit;
    const int half = depth >> 1;
    if (entry.singularDepth >= depth - (half < 12 ? half : 12) &&
        entry.singularValue < entry.value - 10)
        budget = entry.singularValue < entry.value - 20 ? timing.softLimit / 5
                                                        : int(std::int64_t(timing.softLimit) * 30 / 100);
    return estimate >= budget;
}

void updateOwnClock() { updateOwnClock(elapsedMs()); }

void updateOwnClock(int elapsed) {
    const std::int64_t left = std::int64_t(timing.ownClock) + timing.ownIncrement - elapsed;
    timing.ownClock = left > timing.ownIncrement ? clampToInt(left) : timing.ownIncrement;
}

void resetClock() {
    timing.softLimit = 0;
    timing.hardLimit = 0;
    timing.ownClock = OwnClockUnset;
    timing.ownIncrement = 0;
}

void onPonderhit() {
    control.infiniteMode = false;
    goLimits.ponder = false;
    if (rootList.count == 1) control.stopRequested = true;  // nothing to choose from

    // The time pondered counts as time spent on the move.
    const int elapsed = rootState.lastTime;
    if (elapsed > timing.hardLimit || stopRuleSaysStop(elapsed)) control.stopRequested = true;
}

}  // namespace search
