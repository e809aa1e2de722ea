// What the process-state checks say of a child of ours in each state it
// can be in: running, sleeping, stopped, frozen by its control group,
// killed while frozen, and ended but not reaped. A stopped or frozen
// process never counts as ending, and an ending one never as runnable work.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process_state.h"
#include "tests/process_probes.h"

using testing_support::FreezerGroup;

namespace {

// Polls until the condition holds; the bound only keeps a broken build
// from hanging the suite.
template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 2000; i++) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// A forked child that spins or sleeps until it is killed.
int startChild(bool spin) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (;;)
            if (!spin) pause();
    }
    return int(pid);
}

void reap(int pid) {
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

TEST(ProcessState, RunningSleepingAndStoppedChildren) {
    for (const bool spin : {true, false}) {
        SCOPED_TRACE(spin ? "spinning" : "sleeping");
        const int pid = startChild(spin);
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(platform::processIsStopped(pid));
        EXPECT_FALSE(platform::processIsEnding(pid));
        ::kill(pid, SIGSTOP);
        EXPECT_TRUE(eventually([&] { return platform::processIsStopped(pid); }));
        EXPECT_FALSE(platform::processIsEnding(pid));
        ::kill(pid, SIGCONT);
        EXPECT_TRUE(eventually([&] { return !platform::processIsStopped(pid); }));
        ::kill(pid, SIGKILL);
        // Ended and not reaped yet: ending, never stopped.
        EXPECT_TRUE(eventually([&] { return platform::processIsEnding(pid); }));
        EXPECT_FALSE(platform::processIsStopped(pid));
        reap(pid);
        // Gone: neither, like any pid that cannot be read.
        EXPECT_FALSE(platform::processIsStopped(pid));
        EXPECT_FALSE(platform::processIsEnding(pid));
    }
    for (int pid : {0, -1}) {
        EXPECT_FALSE(platform::processIsStopped(pid));
        EXPECT_FALSE(platform::processIsEnding(pid));
    }
}

// Frozen, a process sleeps without a stop signal; killed while frozen it
// cannot even die until thawed, and is ending all the while.
TEST(ProcessState, FrozenChildrenAndOnesKilledWhileFrozen) {
    FreezerGroup group;
    if (!group.usable) GTEST_SKIP() << "no freezer control group here (needs the superuser)";
    for (const bool spin : {true, false}) {
        SCOPED_TRACE(spin ? "spinning" : "sleeping");
        const int pid = startChild(spin);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(group.freeze(pid));
        EXPECT_TRUE(eventually([&] { return platform::processIsStopped(pid); }));
        EXPECT_FALSE(platform::processIsEnding(pid));
        group.thaw();
        EXPECT_TRUE(eventually([&] { return !platform::processIsStopped(pid); }));
        ASSERT_TRUE(group.freeze(pid));
        EXPECT_TRUE(eventually([&] { return platform::processIsStopped(pid); }));
        ::kill(pid, SIGKILL);
        EXPECT_TRUE(eventually([&] { return platform::processIsEnding(pid); }));
        // Still there: it goes only once thawed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
        EXPECT_TRUE(platform::processIsEnding(pid));
        group.thaw();
        reap(pid);
    }
}
