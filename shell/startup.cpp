#include <cstdio>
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
#include "tablebases/tablebases.h"
#include "search/tt.h"
#include "smp/process_model.h"
#include "smp/split_point.h"
#include "smp/tablebase_share.h"
#include "shell/engine_state.h"
#include "shell/input_poll.h"
#include "shell/output.h"
#include "shell/reports.h"
#include "shell/startup_tables.h"
#include "shell/uci.h"
#include "shell/version.h"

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

void sayLine(const char* line) { say("%s", line); }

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

// Each process pins itself to a processor of its own only where the
// engine was dealt exactly one processor per process (a tournament manager
// giving each engine its own); in any other set, narrowed or not, the
// system places the processes within it far better than a fixed choice,
// which every engine under one narrowed set would make the same.
bool pinningApplies() {
    return platform::allowedSetIsNarrowed() && platform::allowedProcessorCount() == engine.processCount;
}

// The missing children, started without waiting for them. A child
// inherits the processors its parent may run on at the moment it starts,
// so a pinned parent lets go of its pin around the starts.
void startChildren() {
    if (!parallelAvailable || engine.processCount <= 1) {
        smp::parallel.processCount = 1;
        return;
    }
    const bool pin = pinningApplies();
    smp::parallel.area->pinProcesses = pin ? 1 : 0;
    platform::restoreAllowedProcessors();
    smp::startMissingChildren(engine.processCount, sayLine);
    if (pin) platform::pinToProcessor(0);
}

// A child: the parent's objects and tables, then its work loop for ever.
void startChild(int argc, char** argv) {
    engine.sharedId = argc > 2 ? std::atoi(argv[2]) : 0;
    engine.processIndex = argc > 3 ? std::atoi(argv[3]) : 0;
    // An index outside the slots ends us at once.
    if (engine.processIndex < 1 || engine.processIndex >= MaxProcesses) std::_Exit(0);
    const int parent = platform::becomeChild();
    const char* error = nullptr;
    if (parent <= 0 || !smp::openSharedArea(false, engine.sharedId, engine.processIndex, &error)) std::_Exit(0);
    // Objects that are not our parent's (or a parent that died before we
    // asked to die with it): nothing here is ours to work in.
    if (smp::slotOf(0).processId != parent) std::_Exit(0);
    platform::recordAllowedProcessors();
    if (smp::parallel.area->pinProcesses) platform::pinToProcessor(engine.processIndex);
    smp::parallel.processCount = MaxProcesses;
    buildConstantTables();
    platform::adviseHugePages(eval::pawnHash, sizeof eval::pawnHash);
    eval::afterFullEvaluation = search::updateGain;
    if (!smp::mapSharedTables(false, true, &error)) std::_Exit(0);
    newGame(false);
    smp::countTablebaseHits(engine.processIndex, false);
    smp::adoptTablebases();
    // Before it says it is ready: its first work must not wait for pages.
    search::touchPawnHash();
}

}  // namespace

namespace {

// Loads the folders in this process and says what they hold; the children
// find the same path in the shared block.
void loadTablebases(const char* path) {
    const tb::FolderScan scan = tb::load(path, true);
    smp::publishTablebaseSettings();
    if (scan.problems[0]) say("info string Syzygy path: %s", scan.problems);
    if (!tb::loadedPath()[0])
        say("info string Syzygy tables off: no path");
    else if (!tb::largest)
        say("info string no Syzygy tables found in %.1000s", path);
    else
        say("info string Syzygy tables: %d WDL and %d DTZ, up to %d men", scan.wdlTables, scan.dtzTables,
            tb::largest);
}

// The children ended and the parent's own processors back, for children
// that start again afresh.
void endChildrenForRestart() {
    if (!parallelAvailable) return;
    smp::setOwnActive(false);
    smp::endChildren();
    platform::restoreAllowedProcessors();
}

// Ends the children, applies the process count wanted and a new table size
// (0: the same), and starts the children again; the position is a new game's.
void restart(std::uint32_t ttCount, bool clearHash) {
    endChildrenForRestart();
    // After a fallback to one process, every restart tries the count wanted again.
    engine.processCount = engine.wantedProcesses;
    if (ttCount) search::setTableSize(ttCount);
    mapTables(ttCount != 0);
    newGame(clearHash || ttCount != 0);
    startChildren();
}

}  // namespace

void checkChildren(bool settle) {
    if (!parallelAvailable || engine.processCount <= 1 || search::isRunning()) return;
    smp::reapLostChildren();
    startChildren();
    if (!settle) return;
    const int working = smp::settleChildren(3000);
    if (working < engine.processCount)
        say("info string %d of %d search processes did not start; searching with %d", engine.processCount - working,
            engine.processCount, working);
}

void endEngine() {
    if (!parallelAvailable) return;
    // The children are taken down by the kernel side by side while the
    // names go; only then are they reaped.
    smp::killChildren();
    smp::removeOwnObjects();
    smp::endChildren();
}

void requestHash(std::uint32_t ttCount) {
    engine.pending.ttCount = ttCount;
    applyPendingResets();
}

void requestThreads(int processes) {
    engine.pending.processes = processes;
    applyPendingResets();
}

void requestTablebasePath(const char* path) {
    std::snprintf(engine.tablebasePathText, sizeof engine.tablebasePathText, "%s", path);
    engine.pending.tablebasePath = true;
    applyPendingResets();
}

void requestClearTables() {
    engine.pending.clearTables = true;
    applyPendingResets();
}

void requestNewGame() {
    engine.pending.newGame = true;
    applyPendingResets();
}

void applyPendingResets() {
    // Never under a running search, nor under the move one holds: it would
    // reset the board beneath it, or the answer.
    if (search::busy()) return;
    ShellState::PendingChanges changes = engine.pending;
    engine.pending = {};
    const bool resize = changes.ttCount != 0 && changes.ttCount != search::ttCount;
    // What runs may be fewer than was wanted (a fallback): the new wish
    // counts from now on, and a restart only where it differs from what runs.
    if (changes.processes) engine.wantedProcesses = changes.processes;
    const bool processes = changes.processes != 0 && engine.wantedProcesses != engine.processCount;
    // Most interfaces send every option at start-up, an empty path too:
    // with none before and none now, nothing changes.
    const char* wanted = engine.tablebasePathText;
    if (changes.tablebasePath && !tb::loadedPath()[0] && (!wanted[0] || !std::strcmp(wanted, "<empty>"))) {
        say("info string Syzygy tables off: no path");
        changes.tablebasePath = false;
    }
    if (changes.tablebasePath) {
        // The children load the folders at their start: they start again.
        endChildrenForRestart();
        loadTablebases(engine.tablebasePathText);
        if (!resize && !processes) startChildren();
    }
    // Scores stored under other tables or another fifty-move rule; the
    // position stays as it is.
    if ((changes.tablebasePath || changes.clearTables) && !changes.newGame && engine.isParent)
        search::clearHashTables();
    if (resize || processes)
        restart(resize ? changes.ttCount : 0, changes.newGame);
    else if (changes.newGame)
        newGame(true);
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
    if (engine.benchOnly) engine.processCount = 1;
    engine.wantedProcesses = engine.processCount;
    smp::setProgramName(engine.programName);
    if (engine.processorCount > 1 && !engine.benchOnly) {
        // Objects of engines that are gone (no owner holds their lock); ours
        // go again however this engine ends.
        platform::removeStaleObjects("ZORV_", "SHARED");
        platform::onTerminationSignals(smp::removeOwnObjects);
        platform::atNormalExit(smp::removeOwnObjects);
        // A random id, not the pid: engines in other pid namespaces may share
        // /dev/shm with us. One that is taken is drawn again.
        bool taken = true;
        for (int attempt = 0; attempt < 16 && taken && !parallelAvailable; attempt++) {
            engine.sharedId = platform::newSharedId();
            parallelAvailable = smp::openSharedArea(true, engine.sharedId, 0, &parallelError, &taken);
        }
        if (!parallelAvailable) engine.processCount = 1;
        if (parallelAvailable) smp::countTablebaseHits(0, true);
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
    startChildren();

    if (engine.startCount == 0 && engine.isParent) {
        platform::initConsole();
        say("%s", ZORV_ENGINE_NAME);
        if (parallelError) say("info string parallel search off: %s", parallelError);
    }
    engine.startCount++;
}

}  // namespace shell
