#include "smp/process_model.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "board/tt_location.h"
#include "eval/material_table.h"
#include "platform/clock.h"
#include "platform/named_semaphore.h"
#include "platform/processes.h"
#include "platform/shared_memory.h"
#include "search/node_count.h"
#include "search/tt.h"
#include "smp/split_point.h"

namespace smp {

namespace {

using Ref = std::atomic_ref<std::int32_t>;

// The node total in the area is used through this type by several processes at once. An atomic
// that needed a lock would keep that lock in one process's own memory, where the others could not
// see it.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// Names are kept ready-made, so that the clean-up in a signal handler only unlinks.
char areaName[64], ttName[64], pvName[64], tablebaseName[64], tablesName[64];
// The longest name, with an 11-character id, slot 15 and point 127, takes 29 characters and the
// terminator.
char semaphoreNames[MaxProcesses][SplitPointsPerProcess][48];
// Set only in the parent, so that a child that ends does not remove names the others still need.
bool ownsObjects = false;

// The size the table was mapped with. search::ttCount may already hold a new size when the old
// block is unmapped.
std::size_t sharedTtBytes = 0;
void* sharedTt = nullptr;
void* sharedPv = nullptr;

void makeNames(int sharedId) {
    std::snprintf(areaName, sizeof areaName, "ZORV_SHARED_%d", sharedId);
    std::snprintf(ttName, sizeof ttName, "ZORV_HASH_%d", sharedId);
    std::snprintf(pvName, sizeof pvName, "ZORV_PV_HASH_%d", sharedId);
    std::snprintf(tablebaseName, sizeof tablebaseName, "ZORV_TABLEBASE_%d", sharedId);
    std::snprintf(tablesName, sizeof tablesName, "ZORV_TABLES_%d", sharedId);
    for (int m = 0; m < MaxProcesses; m++)
        for (int k = 0; k < SplitPointsPerProcess; k++)
            std::snprintf(semaphoreNames[m][k], sizeof semaphoreNames[m][k], "ZORV_OPTEX_%d_%d_%d", sharedId, m,
                          k);
}

}  // namespace

// Needs the area and this slot's semaphores in place. The lock words are zeroed whoever holds
// them.
void resetSlot(int m) {
    ProcessSlot& slot = parallel.area->slots[m];
    Ref(slot.active).store(0);
    Ref(slot.signals).store(0);
    Ref(slot.heartbeat).store(0);
    // Slot 0 gets the caller's own pid, so only the parent may reset it. Any other slot stays at
    // 0, not ready, until its child writes its pid in runChild.
    Ref(slot.processId).store(m == 0 ? platform::ownProcessId() : 0);
    for (int k = 0; k < SplitPointsPerProcess; k++) {
        SplitPoint& sp = slot.splitPoints[k];
        Ref(sp.active).store(0);
        Ref(sp.finished).store(1);
        Ref(sp.lockCount).store(0);
        // Wake-ups meant for a process that is gone would only make the
        // next waiter look once more.
        platform::drainSemaphore(semaphores[m][k]);
    }
}

void resetAllSlots() {
    for (int m = 0; m < MaxProcesses; m++) resetSlot(m);
}

namespace {

// The parent's semaphores, made on a thread of their own while the rest of
// the start-up goes on: they are most of its cost.
std::thread semaphoreMaker;
bool semaphoresMade = false;
bool semaphoresMadeHere = false;  // without the thread, which was refused
char semaphoreError[256] = "";

// Every semaphore of the area, created or opened; on a failure those made
// are closed again and semaphoreError says why.
bool makeSemaphores(bool isParent) {
    for (int m = 0; m < MaxProcesses; m++)
        for (int k = 0; k < SplitPointsPerProcess; k++) {
            semaphores[m][k] = isParent ? platform::createSemaphore(semaphoreNames[m][k])
                                        : platform::openSemaphore(semaphoreNames[m][k]);
            if (semaphores[m][k]) continue;
            // Per thread: copied for whoever reads it.
            std::snprintf(semaphoreError, sizeof semaphoreError, "%s", platform::lastSemaphoreError());
            for (int a = 0; a <= m; a++)
                for (int b = 0; b < SplitPointsPerProcess && (a < m || b <= k); b++)
                    platform::closeSemaphore(semaphores[a][b]);
            return false;
        }
    return true;
}

void dropArea(void* block, bool isParent) {
    platform::unmapSharedBlock(block, sizeof(SharedArea));
    if (isParent) {
        removeOwnObjects();
        platform::releaseOwnerLock();
    }
    ownsObjects = false;
}

}  // namespace

bool openSharedArea(bool isParent, int sharedId, int processIndex, const char** error, bool* nameTaken,
                    bool semaphoresLater) {
    makeNames(sharedId);
    bool taken = false;
    // The parent locks the area from its creation for its whole life: the
    // sweep of another engine's start-up, in whatever pid namespace, sees
    // that these objects are in use.
    void* block = isParent ? platform::createSharedBlock(areaName, sizeof(SharedArea), &taken, true)
                           : platform::openSharedBlock(areaName, sizeof(SharedArea));
    if (nameTaken) *nameTaken = taken;
    if (!block) {
        *error = platform::lastSharedError();
        return false;
    }
    ownsObjects = isParent;
    const bool later = isParent && semaphoresLater;
    if (!later && !makeSemaphores(isParent)) {
        *error = semaphoreError;
        dropArea(block, isParent);
        return false;
    }
    parallel.area = static_cast<SharedArea*>(block);
    parallel.processIndex = processIndex;
    parallel.sharedId = sharedId;
    search::nodeTotal = reinterpret_cast<std::atomic<std::uint64_t>*>(&parallel.area->nodeTotal);
    // Without it the children search without tables; nothing else changes.
    if (!parallel.tablebases)
        parallel.tablebases = static_cast<TablebaseShare*>(
            isParent ? platform::createSharedBlock(tablebaseName, sizeof(TablebaseShare))
                     : platform::openSharedBlock(tablebaseName, sizeof(TablebaseShare)));
    if (isParent) {
        if (!later) resetAllSlots();
        parallel.area->sharedTtCount = std::int32_t(search::ttCount);
    }
    if (later) {
        try {
            semaphoreMaker = std::thread([] { semaphoresMade = makeSemaphores(true); });
        } catch (const std::system_error&) {
            // No thread to spare (a limit on processes): made here instead.
            semaphoresMade = makeSemaphores(true);
            semaphoresMadeHere = true;
        }
    }
    return true;
}

bool finishSharedArea(const char** error) {
    if (!semaphoreMaker.joinable() && !semaphoresMadeHere) return parallel.area != nullptr;
    if (semaphoreMaker.joinable()) semaphoreMaker.join();
    semaphoresMadeHere = false;
    if (semaphoresMade) {
        resetAllSlots();
        return true;
    }
    *error = semaphoreError;
    search::nodeTotal = &search::processNodeTotal;
    dropArea(parallel.area, true);
    parallel.area = nullptr;
    return false;
}

bool tablesAreShared() { return sharedTt != nullptr; }

// The parent keeps its table unless told to recreate it; a child maps the table anew on every
// call, as the parent may have replaced it. The PV hash has a fixed size and stays mapped once it
// is there.
bool mapSharedTables(bool isParent, bool recreateTt, const char** error) {
    // The parent's size must be taken over before the byte count below is computed from it.
    if (!isParent) {
        search::setTableSize(std::uint32_t(parallel.area->sharedTtCount));
    }
    const std::size_t ttBytes = std::size_t(search::ttCount) * sizeof(search::TtEntry);
    const std::size_t pvBytes = std::size_t(search::PvHashCount) * sizeof(search::PvTtEntry);
    // An old mapping would go on showing the old block, even after its name belongs to a new one.
    if (sharedTt && (recreateTt || !isParent)) {
        platform::unmapSharedBlock(sharedTt, sharedTtBytes);
        sharedTt = nullptr;
    }
    if (!sharedTt) {
        if (isParent) platform::removeSharedName(ttName);
        sharedTt = isParent ? platform::createSharedBlock(ttName, ttBytes) : platform::openSharedBlock(ttName, ttBytes);
        if (!sharedTt) {
            *error = platform::lastSharedError();
            return false;
        }
        sharedTtBytes = ttBytes;
    }
    if (!sharedPv) {
        if (isParent) platform::removeSharedName(pvName);
        sharedPv = isParent ? platform::createSharedBlock(pvName, pvBytes) : platform::openSharedBlock(pvName, pvBytes);
        if (!sharedPv) {
            *error = platform::lastSharedError();
            // Both tables or neither: tablesAreShared looks at the first alone.
            platform::unmapSharedBlock(sharedTt, sharedTtBytes);
            sharedTt = nullptr;
            return false;
        }
    }
    search::installTables(sharedTt, static_cast<search::PvTtEntry*>(sharedPv));
    if (isParent) parallel.area->sharedTtCount = std::int32_t(search::ttCount);
    return true;
}

// Removes the names whichever process calls it, so it is for the parent.
void unmapSharedTables() {
    if (sharedTt) platform::unmapSharedBlock(sharedTt, sharedTtBytes);
    if (sharedPv) platform::unmapSharedBlock(sharedPv, std::size_t(search::PvHashCount) * sizeof(search::PvTtEntry));
    sharedTt = sharedPv = nullptr;
    search::installTables(nullptr, nullptr);
    platform::removeSharedName(ttName);
    platform::removeSharedName(pvName);
}

void publishMaterialTable() {
    void* block = platform::createSharedBlock(tablesName, sizeof eval::materialTable);
    if (!block) return;
    std::memcpy(block, eval::materialTable, sizeof eval::materialTable);
    platform::unmapSharedBlock(block, sizeof eval::materialTable);
}

bool adoptMaterialTable() {
    void* block = platform::openSharedBlock(tablesName, sizeof eval::materialTable);
    if (!block) return false;
    std::memcpy(eval::materialTable, block, sizeof eval::materialTable);
    platform::unmapSharedBlock(block, sizeof eval::materialTable);
    return true;
}

void removeOwnObjects() {
    if (!ownsObjects) return;
    platform::removeSharedName(areaName);
    platform::removeSharedName(ttName);
    platform::removeSharedName(pvName);
    platform::removeSharedName(tablebaseName);
    platform::removeSharedName(tablesName);
    for (int m = 0; m < MaxProcesses; m++)
        for (int k = 0; k < SplitPointsPerProcess; k++) platform::removeSemaphoreName(semaphoreNames[m][k]);
    // Once: the exit handlers would only ask again for names that are gone.
    ownsObjects = false;
}

void runChild() {
    Ref(ownSlot().heartbeat).store(std::int32_t(platform::tickMs()), std::memory_order_relaxed);
    Ref(ownSlot().processId).store(platform::ownProcessId(), std::memory_order_release);
    // Its own pawn table's pages, which its first work would otherwise wait
    // for, once it is ready: each page costs as much now as then, and
    // "isready" need not wait for them (in a virtual machine, say, where
    // memory touched for the first time is slow).
    search::touchPawnHash();
    // Started at the ordinary priority, which a busy machine needs to let a
    // start finish in time; the search itself yields to everything else.
    platform::lowerOwnPriority();
    for (;;) childLoopCycle();
}

}  // namespace smp
