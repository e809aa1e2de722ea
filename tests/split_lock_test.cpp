// The split-point lock between real processes: forked workers that share
// the area and its semaphores take one lock in turns, and no two of them
// are ever inside it at once; and what waiters that left leave behind.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include "platform/named_semaphore.h"
#include "platform/shared_memory.h"
#include "search/node_count.h"
#include "smp/process_model.h"
#include "smp/shared_layout.h"
#include "smp/split_point.h"

namespace {

constexpr int Workers = 3;
constexpr int Rounds = 20000;

}  // namespace

TEST(SplitLock, HandsOffBetweenProcessesWithoutOverlap) {
    const char* error = nullptr;
    ASSERT_TRUE(smp::openSharedArea(true, getpid(), 0, &error)) << error;
    smp::SplitPoint& sp = smp::slotOf(0).splitPoints[5];
    // Two plain fields under the lock: a count, and a flag that must never
    // be found set by anyone entering.
    sp.moveCount = 0;
    sp.joined = 0;

    pid_t pids[Workers];
    for (int w = 0; w < Workers; w++) {
        pids[w] = fork();
        if (pids[w] == 0) {
            smp::parallel.processIndex = w + 1;
            int overlaps = 0;
            for (int i = 0; i < Rounds; i++) {
                smp::lockSplit(0, 5);
                if (sp.joined) overlaps++;
                sp.joined = 1;
                sp.moveCount++;
                sp.joined = 0;
                smp::unlockSplit(0, 5);
            }
            _exit(overlaps ? 1 : 0);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "two processes were inside the lock";
    }
    EXPECT_EQ(sp.moveCount, Workers * Rounds);
    EXPECT_EQ(sp.lockCount, 0);

    smp::removeOwnObjects();
    search::nodeTotal = &search::processNodeTotal;
    platform::unmapSharedBlock(smp::parallel.area, sizeof(smp::SharedArea));
    smp::parallel = smp::ParallelState{};
}

// A waiter that leaves (a child giving up, the parent leaving by a jump)
// leaves its bit in the lock word, and the next unlock posts for nobody.
// Those posts must not pile up: each would make a later wait return at
// once, and a waiter would spin on a lock whose holder does not run
// instead of sleeping. At most one post is ever left.
TEST(SplitLock, PostsForWaitersThatLeftDoNotPileUp) {
    const char* error = nullptr;
    ASSERT_TRUE(smp::openSharedArea(true, getpid(), 0, &error)) << error;
    smp::SplitPoint& sp = smp::slotOf(0).splitPoints[7];
    smp::parallel.processIndex = 1;
    for (int round = 0; round < 50; round++) {
        ASSERT_TRUE(smp::tryLockSplit(0, 7));
        std::atomic_ref<std::int32_t>(sp.lockCount).fetch_or(smp::LockWaiterBit);
        smp::unlockSplit(0, 7);
    }
    EXPECT_EQ(sp.lockCount, 0);
    const platform::Semaphore semaphore = smp::semaphores[0][7];
    int quick = 0;
    while (quick < 60 && platform::waitSemaphoreFor(semaphore, 1)) quick++;
    EXPECT_LE(quick, 1) << "waits that returned at once for posts nobody waited for";

    smp::removeOwnObjects();
    search::nodeTotal = &search::processNodeTotal;
    platform::unmapSharedBlock(smp::parallel.area, sizeof(smp::SharedArea));
    smp::parallel = smp::ParallelState{};
}
