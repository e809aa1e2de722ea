#include "search/search_run.h"

#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "platform/non_local_exit.h"
#include "search/node_count.h"
#include "search/reports.h"
#include "search/root_snapshot.h"
#include "search/root_state.h"
#include "search/search_flags.h"
#include "search/strength_limit.h"
#include "search/think.h"
#include "search/time_manager.h"
#include "search/tt.h"
#include "smp/split_point.h"

namespace search {

namespace {

constexpr int MaxMultiPv = 64;

// The answer of a search that ended by itself in infinite or ponder mode
// (or was ended by an option change there): the GUI has not asked for it
// yet. It is printed once, by "stop" or "ponderhit"; a new board or a new
// search drops it. The move, score and node count it prints are the ones
// the search left in the root state and the node total, which nothing
// changes while it is held.
bool moveHeld = false;

// The answer, printed once for every "go": the own clock of "CPUTime" is
// run down by the search that made it.
void answer() {
    updateOwnClock();
    report::answer();
}

void begin(const SearchRequest& request) {
    moveHeld = false;
    control.mode = request.mode;
    control.stopRequested = false;
    control.optionStop = false;
    control.answerAsked = false;
    control.infiniteMode = request.infinite;
    goLimits = request.limits;
    // The lines asked for, under every limit: a GUI that plays leaves the
    // option at 1, one that analyses for a fixed time wants them all.
    // "bench" and "epd" measure the plain search.
    int lines = options.multiPv < 1 ? 1 : options.multiPv > MaxMultiPv ? MaxMultiPv : options.multiPv;
    if (request.mode != SearchMode::Go) lines = 1;
    // A weaker player draws its move among the best few lines.
    const int drawn = startStrengthLimit(request.mode == SearchMode::Go);
    if (lines < drawn) lines = drawn;
    control.multiPv = lines;
    if (request.mode == SearchMode::Go) {
        computeLimits();
    } else if (request.mode == SearchMode::Epd) {
        // Only the hard limit counts: the position's fixed time.
        timing.softLimit = 100000000;
        timing.hardLimit = request.limits.moveTime;
    }
    resetNodeCounts();
    nodeLimit = goLimits.nodeLimit;
    timing.start = platform::tickMs();
    control.searching = true;
    smp::setOwnActive(true);
}

void end() {
    control.searching = false;
    smp::setOwnActive(false);
    nodeLimit = 0;
}

// The iterations of "epd": the full window at every depth from 4 on, no
// aspiration, no MultiPV, no instant answers. true when the time (or a
// command) stopped them.
bool epdIterations() {
    saveRootSnapshot();
    if (ZORV_MARK_JUMP_POINT(rootAbort) != 0) {
        restoreRootSnapshot();
        if (smp::splittingEnabled()) smp::stopSplitsFrom(0);
        return true;
    }
    for (int depth = 4; depth < 128; depth += 2) {
        rootState.lastDepth = depth;
        rootSearch(-MateValue, MateValue, depth);
    }
    return false;
}

// Whether an ended "go" keeps its answer for "stop" or "ponderhit": in
// infinite or ponder mode, when it ran out of depth (a node budget or a
// mate to find always answers) or an option change ended it; and always
// when "infinite" or "ponder" asked for it, since the GUI then waits to ask
// for the answer. A search with a bound of its own (a depth below 63, a
// node count) would have answered by itself: ended by an option change, it
// answers too.
bool mustHold(bool stopped) {
    if (!control.infiniteMode) return false;
    if (goLimits.infinite || goLimits.ponder) return !control.answerAsked;
    // A weaker player's budget ends the search as its depth would.
    if (stopped && strengthBudgetSpent() && !control.answerAsked && !control.optionStop) stopped = false;
    return stopped ? control.optionStop && !boundedByLimits() : endsOnlyByCommand();
}

}  // namespace

int maxDepthFor(int plies) {
    if (plies < 1) plies = 1;
    if (plies > 63) plies = 63;
    return 2 * plies + 2;
}

SearchOutcome run(const SearchRequest& request) {
    SearchOutcome outcome;
    if (control.searching) return outcome;  // one search at a time
    // Before the clock starts: fresh table pages cost their first write.
    touchTables();
    // "bench" counts the nodes of one process, the same on every machine; a
    // rating means the same on every machine too.
    const int processes = smp::parallel.processCount;
    if (request.mode == SearchMode::Bench || (options.limitStrength && request.mode == SearchMode::Go))
        smp::parallel.processCount = 1;

    begin(request);
    if (request.mode == SearchMode::Epd) {
        board::current = board::positionStack;
        eval::evaluate();
        buildRootList();
        // Nothing to search where there is no legal move.
        outcome.stopped = rootList.count > 0 && epdIterations();
    } else {
        outcome.stopped = think();
        chooseLimitedMove();
    }
    end();
    smp::parallel.processCount = processes;

    outcome.depthPlies = rootState.lastDepth / 2;
    outcome.nodes = nodeTotal->load();
    if (request.mode == SearchMode::Go) {
        if (mustHold(outcome.stopped))
            moveHeld = true;
        else
            answer();
    }
    return outcome;
}

void stop() {
    control.stopRequested = true;
    control.optionStop = false;
    control.answerAsked = true;
    if (control.searching || !moveHeld) return;
    moveHeld = false;
    answer();
}

void ponderhit() {
    onPonderhit();
    // A running search stops at its next poll and answers there.
    if (control.stopRequested) control.optionStop = false;
    if (control.searching || !moveHeld) return;
    moveHeld = false;
    answer();
}

void optionStop() {
    if (!control.searching) return;
    if (!control.stopRequested) control.optionStop = true;
    control.stopRequested = true;
}

void abortToRoot() {
    control.stopRequested = true;
    platform::jumpTo(rootAbort);
}

bool endsOnlyByCommand() { return !boundedByLimits() && goLimits.mate <= 0; }

bool boundedByLimits() { return !control.infiniteMode || goLimits.maxDepth <= 127 || goLimits.nodeLimit; }

bool isRunning() { return control.searching; }

bool holdsMove() { return moveHeld; }

void dropHeldMove() { moveHeld = false; }

void resetForNewGame() {
    moveHeld = false;
    control = SearchControl{};
    goLimits = GoLimits{};
    rootState = RootState{};
    nodeLimit = 0;
    resetClock();
    reseedStrengthChoice();
}

}  // namespace search
