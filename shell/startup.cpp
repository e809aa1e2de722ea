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
#include "platform/affinity.h"
#include "platform/memory.h"
#include "platform/processes.h"
#include "platform/shared_memory.h"
#include "eval/pawn_hash.h"
#include "search/move_stats.h"
#include "search/node_count.h"
#include "search/search_control.h"
#include "search/search_run.h"
#include "search/tt.h"
#include "smp/process_model.h"
#include "smp/split_point.h"
#include "shell/engine_state.h"
#include "shell/input_poll.h"
#include "shell/output.h"
#include "shell/reports.h"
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
    engine.reportsOn = true;
    search::resetForNewGame();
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
        search::setTableSize(search::ttCount / 2);
        say("info string hash table reduced to %u MiB", unsigned(search::ttCount / 65536));
    }
}

// The shared area exists: children can be started.
bool parallelAvailable = false;
// Why the parallel search is off, told once the banner is out.
const char* parallelError = nullptr;

void reportStartError(int error) { say("Error %d", -error); }

// The hash tables for the current process count: shared with the children
// when there are any, private for a single process from the start (where
// they can use huge pages). A change of "Threads" alone keeps what the
// tables hold: private ones are copied into the shared blocks, and shared
// ones simply stay when the count drops to one.
void mapTables(bool recreateTt) {
    if (parallelAvailable && engine.processCount > 1) {
        const char* error = "";
        const bool fromPrivate = !smp::tablesAreShared();
        const unsigned char* oldTt = board::ttBase;
        const std::size_t oldTtBytes = (std::size_t(board::ttMappedMask) + 4) * sizeof(search::TtEntry);
        const search::PvTtEntry* oldPv = search::pvHashTable;
        const std::size_t oldPvBytes = (std::size_t(search::pvMappedMask) + 4) * sizeof(search::PvTtEntry);
        if (smp::mapSharedTables(true, recreateTt || fromPrivate, &error)) {
            const std::size_t ttBytes = std::size_t(search::ttCount) * sizeof(search::TtEntry);
            const std::size_t pvBytes = std::size_t(search::PvHashCount) * sizeof(search::PvTtEntry);
            if (fromPrivate && !recreateTt && board::ttMappedMask && oldTtBytes == ttBytes)
                std::memcpy(board::ttBase, oldTt, ttBytes);
            if (fromPrivate && search::pvMappedMask && oldPvBytes == pvBytes)
                std::memcpy(search::pvHashTable, oldPv, pvBytes);
            search::releasePrivateTables();
            return;
        }
        say("info string parallel search off: %s", error);
        engine.processCount = 1;
    }
    if (smp::tablesAreShared()) {
        if (!recreateTt) return;
        smp::unmapSharedTables();
    }
    if (recreateTt || !board::ttMappedMask) createHashTables();
}

// Children start before the parent pins itself: a child inherits the
// processors its parent may run on at that moment.
void startChildren() {
    if (!parallelAvailable || engine.processCount <= 1) {
        smp::parallel.processCount = 1;
        return;
    }
    smp::startChildren(engine.processCount, reportStartError);
    if (platform::allowedSetIsNarrowed()) platform::pinToProcessor(0);
}

// A child: the parent's objects and tables, then its work loop for ever.
void startChild(int argc, char** argv) {
    engine.sharedId = argc > 2 ? std::atoi(argv[2]) : 0;
    engine.processIndex = argc > 3 ? std::atoi(argv[3]) : 0;
    // An index outside the slots, or a parent that is not ours, ends us at once.
    if (engine.processIndex < 1 || engine.processIndex >= MaxProcesses || !platform::becomeChildOf(engine.sharedId))
        std::_Exit(0);
    platform::recordAllowedProcessors();
    if (platform::allowedSetIsNarrowed()) platform::pinToProcessor(engine.processIndex);
    const char* error = nullptr;
    if (!smp::openSharedArea(false, engine.sharedId, engine.processIndex, &error)) std::_Exit(0);
    smp::parallel.processCount = MaxProcesses;
    buildConstantTables();
    platform::adviseHugePages(eval::pawnHash, sizeof eval::pawnHash);
    eval::afterFullEvaluation = search::updateGain;
    if (!smp::mapSharedTables(false, true, &error)) std::_Exit(0);
    newGame(false);
}

}  // namespace

void restart() {
    if (parallelAvailable) {
        smp::setOwnActive(false);
        smp::endChildren();
        platform::restoreAllowedProcessors();
    }
    if (engine.requestedProcesses > 0) {
        engine.processCount = engine.requestedProcesses;
        engine.requestedProcesses = 0;
    }
    mapTables(engine.hashResized);
    newGame(engine.hashResized);
    engine.hashResized = false;
    startChildren();
}

void checkChildren() {
    if (!parallelAvailable || engine.processCount <= 1 || search::isRunning()) return;
    if (!smp::peerLost && smp::childrenAlive()) return;
    smp::endChildren();
    platform::restoreAllowedProcessors();
    startChildren();
    const int working = smp::settleChildren(2000);
    if (working < engine.processCount)
        say("info string %d of %d search processes did not start; searching with %d", engine.processCount - working,
            engine.processCount, working);
}

void endEngine() {
    if (parallelAvailable) smp::endChildren();
    smp::removeOwnObjects();
}

void requestNewGame() {
    if (search::busy())
        engine.newGamePending = true;
    else
        newGame(true);
}

void requestRestart() {
    if (search::busy())
        engine.restartPending = true;
    else
        restart();
}

void applyPendingResets() {
    // Never under a running search: it would reset the board beneath it.
    if (search::isRunning()) return;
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
        startChild(argc, argv);
        return;
    }
    platform::recordAllowedProcessors();
    engine.processorCount = platform::allowedProcessorCount();
    if (engine.processorCount < 1) engine.processorCount = 1;
    engine.processCount = engine.processorCount < MaxProcesses ? engine.processorCount : MaxProcesses;
    engine.sharedId = platform::ownProcessId();
    // Objects of engines that are gone, and our own from a reused pid; ours
    // go again however this engine ends.
    platform::removeStaleObjects("ZORV_", engine.sharedId);
    platform::onTerminationSignals(smp::removeOwnObjects);
    platform::atNormalExit(smp::removeOwnObjects);
    if (engine.benchOnly) engine.processCount = 1;
    if (engine.processorCount > 1 && !engine.benchOnly) {
        parallelAvailable = smp::openSharedArea(true, engine.sharedId, 0, &parallelError);
        if (!parallelAvailable) engine.processCount = 1;
    }

    buildConstantTables();
    platform::adviseHugePages(eval::pawnHash, sizeof eval::pawnHash);
    eval::afterFullEvaluation = search::updateGain;
    if (engine.isParent) {
        installInputPoll();
        search::reportSink = &uciReports;
    }
    search::options.inputIsConsole = platform::inputIsTerminal();

    mapTables(true);
    // The tables were just created and are zero: clearing them again would
    // only touch every page of them before the first search needs it.
    newGame(false);
    engine.hashResized = false;
    startChildren();

    if (engine.startCount == 0 && engine.isParent) {
        platform::initConsole();
        say("Zorv II zavi2 QX");
        if (parallelError) say("info string parallel search off: %s", parallelError);
    }
    engine.startCount++;
}

}  // namespace shell
