/*
 * Carries the table path, the probe options and the hit counters through one shared block that
 * parallel.tablebases points to. One process stores its path and options there; another copies the
 * path, loads it and then takes the options, and can later take changed options without loading
 * again. Each function does nothing when the block is absent.
 */
#include "smp/tablebase_share.h"

#include <atomic>
#include <cstdio>

#include "smp/split_point.h"
#include "tablebases/tablebases.h"

namespace smp {

namespace {

using Ref = std::atomic_ref<std::int32_t>;

}  // namespace

void publishTablebaseSettings() {
    TablebaseShare* share = parallel.tablebases;
    if (!share) return;
    std::snprintf(share->path, sizeof share->path, "%s", tb::loadedPath());
    const tb::Options& o = tb::options;
    // Relaxed stores keep each field whole but set no order among the three, so a reader may
    // briefly see a new depth beside an old limit.
    Ref(share->probeDepth).store(o.probeDepth, std::memory_order_relaxed);
    Ref(share->probeLimit).store(o.probeLimit, std::memory_order_relaxed);
    Ref(share->rule50).store(o.rule50 ? 1 : 0, std::memory_order_relaxed);
}

void countTablebaseHits(int processIndex, bool isParent) {
    TablebaseShare* share = parallel.tablebases;
    if (!share || processIndex < 0 || processIndex >= MaxProcesses) return;
    tb::publishHitsAt(&share->hits[processIndex]);
    if (isParent) {
        tb::allPublishedHits = share->hits;
        // The sum runs over every slot, whatever number of processes is running.
        tb::publishedCount = MaxProcesses;
    }
}

void followTablebaseSettings() {
    TablebaseShare* share = parallel.tablebases;
    if (!share) return;
    tb::Options o;
    o.probeDepth = Ref(share->probeDepth).load(std::memory_order_relaxed);
    o.probeLimit = Ref(share->probeLimit).load(std::memory_order_relaxed);
    o.rule50 = Ref(share->rule50).load(std::memory_order_relaxed) != 0;
    const tb::Options& now = tb::options;
    // Unchanged settings stop here, which spares the applyOptions call.
    if (o.probeDepth == now.probeDepth && o.probeLimit == now.probeLimit && o.rule50 == now.rule50) return;
    tb::options = o;
    tb::applyOptions();
}

void adoptTablebases() {
    TablebaseShare* share = parallel.tablebases;
    if (!share) return;
    // The parent writes the path only while no child runs.
    char path[sizeof share->path];
    std::snprintf(path, sizeof path, "%s", share->path);
    tb::load(path, false);
    followTablebaseSettings();
    tb::applyOptions();
}

}  // namespace smp
