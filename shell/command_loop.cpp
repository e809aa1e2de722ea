#include <cstdlib>
#include <cstring>

#include "search/search_run.h"
#include "search/strength_limit.h"
#include "tablebases/tablebases.h"
#include "search/tt.h"
#include "shell/command_text.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/uci.h"
#include "shell/version.h"

namespace shell {

namespace {

bool is(const char* line, const char* word) { return std::strcmp(line, word) == 0; }

void uciCommand() {
    // The count the engine can use is the most it offers, whatever runs now.
    const int usable = engine.processorCount < MaxProcesses ? engine.processorCount : MaxProcesses;
    say("id name %s", ZORV_ENGINE_NAME);
    say("id author Orvendel");
    say("option name Hash type spin min 1 max 1024 default 64");
    say("option name Ponder type check default false");
    say("option name MultiPV type spin min 1 max 64 default 1");
    say("option name Clear Hash type button");
    say("option name Threads type spin min 1 max %d default %d", usable, usable);
    say("option name PV Hash type check default true");
    say("option name UCI_Chess960 type check default false");
    say("option name Move Overhead type spin default 10 min 0 max 5000");
    say("option name UCI_LimitStrength type check default false");
    say("option name UCI_Elo type spin default %d min %d max %d", search::MinLimitedElo, search::MinLimitedElo,
        search::MaxLimitedElo);
    say("option name UCI_ShowWDL type check default false");
    say("option name Debug Log File type string default <empty>");
    // Only where the engine was built with the prober.
    if (tb::available()) {
        say("option name SyzygyPath type string default <empty>");
        say("option name SyzygyProbeDepth type spin min 1 max 100 default 1");
        say("option name Syzygy50MoveRule type check default true");
        say("option name SyzygyProbeLimit type spin min 0 max 7 default 7");
    }
    say("uciok");
    // Not under a running search, nor under the move one holds.
    if (!search::busy()) newGame(true);
}

// A command that sets up a new board or a new search: the move a finished
// search holds is for a board that is going, and the resets that waited
// for it are due before the command acts.
void newBoardOrSearch() {
    search::dropHeldMove();
    applyPendingResets();
}

// "stop" and "ponderhit" may have printed a held move: the resets that
// waited for it are due now.
void afterAnswer() {
    if (!search::busy()) applyPendingResets();
}

}  // namespace

bool handleCommand() {
    char* line = engine.inputLine;
    normalizeCommand(line);
    const bool idle = !search::isRunning();

    if (is(line, "uci")) {
        uciCommand();
    } else if (is(line, "ucinewgame")) {
        requestNewGame();
    } else if (is(line, "isready")) {
        // Ready means ready to search at full speed: the children running,
        // the tables' memory given.
        if (idle) {
            checkChildren(true);
            search::touchTables();
        }
        say("readyok");
    } else if (isCommand(line, "position")) {
        if (idle) {
            newBoardOrSearch();
            positionCommand(line);
        }
    } else if (isCommand(line, "go")) {
        if (idle) {
            newBoardOrSearch();
            goCommand(line);
        }
    } else if (isCommand(line, "setoption")) {
        setoptionCommand(line);
    } else if (is(line, "stop")) {
        search::stop();
        afterAnswer();
    } else if (is(line, "ponderhit")) {
        search::ponderhit();
        afterAnswer();
    } else if (is(line, "quit")) {
        endEngine();
        return false;
    } else if (is(line, "epd")) {
        if (idle) {
            newBoardOrSearch();
            epdCommand();
            // A reset asked for during the test is due at its end.
            applyPendingResets();
        }
    } else if (isCommand(line, "bench")) {
        if (idle) {
            newBoardOrSearch();
            benchCommand(std::atoi(line + 5));
        }
    } else if (is(line, "d")) {
        // During a search the board is somewhere deep in the tree.
        if (idle) displayCommand();
    } else if (is(line, "eval")) {
        if (idle) evalCommand();
    } else if (line[0]) {
        say("info string unknown command: %.64s", line);
    }
    return true;
}

int commandLoop() {
    for (;;) {
        // A line that ended a perft count is handled before the next is read.
        if (engine.lineWaiting)
            engine.lineWaiting = false;
        else if (!readCommandLine(engine.inputLine, sizeof engine.inputLine))
            return 0;
        if (!handleCommand()) return 0;
    }
}

}  // namespace shell
