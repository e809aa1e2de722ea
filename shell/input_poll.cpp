#include "shell/input_poll.h"

#include <cstdint>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/non_local_exit.h"
#include "search/limits.h"
#include "search/node_count.h"
#include "search/search_control.h"
#include "search/search_run.h"
#include "search/time_manager.h"
#include "shell/debug_log.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/uci.h"
#include "smp/process_model.h"
#include "smp/split_point.h"

namespace shell {

namespace {

// Leaving from inside the search: no best move is due. std::exit rather than
// std::_Exit, so that this takes the same way out as "quit" at the command
// loop (handlers registered at exit run in both); output needs no flush, it
// goes out unbuffered with write().
[[noreturn]] void leaveProgram() { std::exit(0); }

// The input has ended during a search. One with a bound of its own (a
// clock, a depth, a node count) finishes and answers, and the command loop
// then meets the end; one that only a command could end ends the program at
// once; a mate to find alone may take for ever, and no "stop" can come any
// more: it answers now with what it has.
void atEndOfInput() {
    noteEndOfInput();
    if (search::boundedByLimits()) return;
    if (search::endsOnlyByCommand()) leaveProgram();
    abortSearch();
}

// A child that died (killed, crashed), or that stopped while it holds a
// lock, costs the search only what it held: its locks and split points are
// reclaimed and the search goes on at its limits with the others. The next
// "go" or "isready" starts it again.
void quickPoll() {
    if (search::control.mode == search::SearchMode::Bench) return;
    if (smp::splittingEnabled()) {
        smp::reapLostChildren();
        smp::endStalledChildren();
    }
    pollInput(true);
}

// While the parent waits for a lock: input and the clock only.
void waitPoll() {
    if (search::control.mode != search::SearchMode::Bench) pollInput(true);
}

void fullPoll() {
    if (search::control.mode != search::SearchMode::Bench) pollInput(false);
}

}  // namespace

[[noreturn]] void abortSearch() { search::abortToRoot(); }

// Runs below the search and may jump over it: nothing here may own a
// resource or allocate.
void pollInput(bool quick) {
    // Each command may be "stop", so the flag is looked at before each
    // further line and once more when none is left (the top of the loop).
    for (;;) {
        if (search::control.stopRequested) abortSearch();
        if (platform::inputExhausted()) {
            atEndOfInput();
            break;
        }
        if (!platform::inputPending()) break;
        if (!readCommandLine(engine.inputLine, sizeof engine.inputLine)) {
            atEndOfInput();
            break;
        }
        if (!handleCommand()) leaveProgram();
    }

    const std::uint32_t now = platform::tickMs();
    const std::uint32_t elapsed = now - search::timing.start;

    // The current-move line only in a long search, at most once a second.
    if (engine.reportsOn && elapsed > 5000 && now - engine.lastInfoTime > 1000) {
        engine.lastInfoTime = now;
        if (engine.pendingInfo[0] != 0) {
            say("%s", engine.pendingInfo);
            engine.pendingInfo[0] = 0;
        }
    }

    // "go infinite" and pondering end only by a command.
    if (search::control.infiniteMode) return;

    // Signed, as the clock's rules take it (search::elapsedMs).
    const int searched = int(std::int32_t(elapsed));
    if (searched > search::timing.hardLimit) abortSearch();
    if (quick) return;

    // Between iterations: whether another one is worth starting.
    if (search::stopRuleSaysStop(searched)) abortSearch();
}

void installInputPoll() {
    search::inSearchPoll = quickPoll;
    smp::parentWaitPoll = waitPoll;
    search::betweenIterationsPoll = fullPoll;
}

}  // namespace shell
