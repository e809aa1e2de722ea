#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/magics.h"
#include "board/position.h"
#include "board/tables.h"
#include "board/zobrist.h"
#include "board/capture_scores.h"
#include "eval/evaluate.h"
#include "eval/kpk_bitbase.h"
#include "eval/material_table.h"
#include "eval/pst.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "eval/pawn_hash.h"
#include "search/limits.h"
#include "search/move_stats.h"
#include "search/node_count.h"
#include "search/root_state.h"
#include "search/search_control.h"
#include "search/time_manager.h"
#include "search/tt.h"
#include "shell/engine_state.h"
#include "shell/input_poll.h"
#include "shell/output.h"
#include "shell/startup_tables.h"
#include "shell/uci.h"

namespace shell {

void buildConstantTables() {
    board::buildLineTables();
    board::buildSliderTable();
    eval::buildPst();
    board::buildFileRankTables();
    board::buildCaptureScores();
    board::buildFenTable();
    board::buildKeys();
    eval::buildMaterialTable();
    eval::buildKpkBitbase();
}

void newGame(bool clearHash) {
    search::resetMoveStats();
    // Records above the root go back to zero, their killers with them.
    std::memset(board::positionStack + 1, 0, sizeof board::positionStack - sizeof board::positionStack[0]);
    if (clearHash && engine.isParent) search::clearHashTables();
    const char* error = nullptr;
    board::setupFromFen(board::StartFen, &error);
    search::advanceDateForNewPosition();
    engine.rootFullMove = 1;
    board::nodeCount = 0;
    search::control.searching = false;
    search::control.stopRequested = false;
    engine.reportsOn = true;
    search::goLimits = search::GoLimits{};
    search::rootState = search::RootState{};
    search::resetClock();
}

namespace {

// The transposition table at the size "Hash" asks for; a size the system
// refuses is halved until one is granted.
void createHashTables() {
    while (!search::createHashTables()) {
        if (search::ttCount <= 65536) {
            say("info string no memory for the hash tables");
            return;
        }
        search::ttCount /= 2;
        search::ttMask = search::ttCount - 4;
        say("info string hash table reduced to %u MiB", unsigned(search::ttCount / 65536));
    }
}

}  // namespace

void restart() {
    if (engine.requestedProcesses > 0) {
        engine.processCount = engine.requestedProcesses;
        engine.requestedProcesses = 0;
    }
    if (engine.hashResized) createHashTables();
    newGame(engine.hashResized);
    engine.hashResized = false;
}

void requestNewGame() {
    if (search::control.searching)
        engine.newGamePending = true;
    else
        newGame(true);
}

void requestRestart() {
    if (search::control.searching)
        engine.restartPending = true;
    else
        restart();
}

void applyPendingResets() {
    if (engine.restartPending) {
        engine.restartPending = engine.newGamePending = false;
        restart();
    } else if (engine.newGamePending) {
        engine.newGamePending = false;
        newGame(true);
    }
}

void startEngine(int argc, char** argv) {
    engine.hasPopcnt = platform::hasPopcntInstruction();
    eval::selectBuild(engine.hasPopcnt);
    engine.isParent = !(argc > 1 && std::strncmp(argv[1], "child", 5) == 0);
    if (!engine.isParent) {
        engine.sharedId = argc > 2 ? std::atoi(argv[2]) : 0;
        engine.processIndex = argc > 3 ? std::atoi(argv[3]) : 0;
    }
    engine.processorCount = platform::availableProcessors();
    engine.processCount = engine.processorCount < MaxProcesses ? engine.processorCount : MaxProcesses;

    buildConstantTables();
    platform::adviseHugePages(eval::pawnHash, sizeof eval::pawnHash);
    eval::afterFullEvaluation = search::updateGain;
    if (engine.isParent) {
        installInputPoll();
        search::betweenIterationsPoll = [] { pollInput(false); };
    }
    search::control.inputIsConsole = platform::inputIsTerminal();

    createHashTables();
    newGame(engine.hashResized);
    engine.hashResized = false;

    if (engine.startCount == 0 && engine.isParent) {
        platform::initConsole();
        say("Zorv II zavi2 QX");
    }
    engine.startCount++;
}

}  // namespace shell
