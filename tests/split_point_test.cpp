// Split points between real processes: the test is the owner, forked
// processes run the child loop. A cutoff that a child finds must bring the
// owner back to the split node out of a search it would not finish for a
// long time; a stop must reach every worker and leave every slot idle and
// every split point closed, and a result that comes after the close is dropped.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "platform/shared_memory.h"
#include "search/move_stats.h"
#include "search/node_count.h"
#include "search/search_flags.h"
#include "smp/process_model.h"
#include "smp/shared_layout.h"
#include "smp/split_lock.h"
#include "smp/split_point.h"
#include "tests/search_support.h"
#include "tests/test_support.h"

namespace {

using Ref = std::atomic_ref<std::int32_t>;

// White's queen on g5 hangs to ...Qxg5; every other Black move keeps the
// game level. After a2a3 the split node is at ply 1, with Black to move.
constexpr const char* HangingQueen = "r1bqkbnr/pppp1ppp/2n5/4p1Q1/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1";
constexpr int SplitPly = 1;
// Deeper than any split point the searches below it can open, so the
// children's scan always prefers this one while it has moves to give.
constexpr int SplitDepth = 100;
// A search no test would wait for: only a signal ends it.
constexpr int EndlessDepth = 60;
constexpr int Beta = 500;

std::int32_t load(std::int32_t& field) { return Ref(field).load(); }

// Holds a worker inside the search of its move until the test lets it go:
// words in memory the forked worker shares with the test.
struct Gate {
    std::int32_t searching;  // the worker reached its first evaluation
    std::int32_t released;   // the test lets it finish
};
Gate* gate = nullptr;

void heldAtFirstEvaluation() {
    Ref(gate->searching).store(1);
    while (!Ref(gate->released).load()) platform::sleepMs(1);
    search::updateGain();
}

class SplitPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::freshSearchState();
        const char* error = nullptr;
        ASSERT_TRUE(smp::openSharedArea(true, getpid(), 0, &error)) << error;
        smp::parallel.processCount = 3;
        testing_support::setPosition(HangingQueen);
        board::current = board::positionStack;
        eval::evaluate();
        board::makeMove<board::White>(board::textToMove("a2a3"));
        eval::evaluate();
        ASSERT_EQ(board::ply(), SplitPly);
        smp::setOwnActive(true);
    }

    void TearDown() override {
        for (pid_t pid : workers) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        smp::setOwnActive(false);
        smp::removeOwnObjects();
        search::nodeTotal = &search::processNodeTotal;
        platform::unmapSharedBlock(smp::parallel.area, sizeof(smp::SharedArea));
        smp::parallel = smp::ParallelState{};
        board::current = board::positionStack;
    }

    smp::SplitPoint& splitPoint() { return smp::slotOf(0).splitPoints[SplitPly]; }

    // A forked process in slot index that runs the child loop until killed;
    // a held one waits at each evaluation of its searches until the gate opens.
    void startWorker(int index, bool held = false) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            smp::parallel.processIndex = index;
            if (held) eval::afterFullEvaluation = heldAtFirstEvaluation;
            for (;;) smp::childLoopCycle();
        }
        workers.push_back(pid);
    }

    // Polls until the condition holds; the bound only keeps a broken build
    // from hanging the suite.
    template <typename Condition>
    static bool eventually(Condition condition) {
        for (int i = 0; i < 60000; i++) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::vector<pid_t> workers;
};

}  // namespace

// The owner takes its first entry, a quiet move searched without end; the
// child takes the capture, which reaches beta. The owner must come back by
// the resume point with the child's move and the value beta, on the split
// node's record with the board as it was.
TEST_F(SplitPointTest, ChildCutoffReturnsTheOwnerToTheSplitNode) {
    const board::Move quiet = board::textToMove("a7a6"), capture = board::textToMove("d8g5");
    const board::Key key = board::current->key;
    const int extFlags = 0;

    smp::openSplit(Beta, SplitDepth, 0);
    smp::addSplitMove(quiet, 5, EndlessDepth, EndlessDepth, extFlags);
    smp::addSplitMove(capture, 1, 4, 4, extFlags);
    startWorker(1);
    alarm(120);  // a cutoff that never arrives would leave the owner searching
    const smp::SplitResult result = smp::searchSplit<board::Black>();
    alarm(0);

    EXPECT_EQ(result.move, capture);
    EXPECT_EQ(result.value, Beta) << "the owner found it itself instead of taking the child's cutoff";
    EXPECT_EQ(board::ply(), SplitPly);
    EXPECT_EQ(board::current->key, key);
    smp::SplitPoint& sp = splitPoint();
    EXPECT_EQ(sp.entries[1].taker, 1);
    EXPECT_TRUE(sp.entries[1].done);
    EXPECT_GE(sp.entries[1].value, Beta);
    EXPECT_FALSE(sp.active);
    EXPECT_TRUE(sp.finished);
}

// Two children each take an endless move; stopping the split point must
// bring both out of their searches: their slots go idle, every split point
// they opened below is closed, and their unfinished results are dropped.
TEST_F(SplitPointTest, StopReachesEveryWorkerAndClosesEverything) {
    smp::openSplit(Beta, SplitDepth, 0);
    for (const char* move : {"a7a6", "h7h6", "g8f6"})
        smp::addSplitMove(board::textToMove(move), 5, EndlessDepth, EndlessDepth, 0);
    smp::SplitPoint& sp = splitPoint();
    sp.entries[sp.moveCount].move = 0;
    // Published as the owner's first pass does, with the owner on entry 0.
    Ref(sp.active).store(1);
    smp::unlockSplit(0, SplitPly);
    startWorker(1);
    startWorker(2);

    ASSERT_TRUE(eventually([&] { return load(sp.entries[1].taken) && load(sp.entries[2].taken); }));
    ASSERT_TRUE(eventually([&] { return load(smp::slotOf(1).active) && load(smp::slotOf(2).active); }));
    // Long enough for both to be deep in their searches, with split points of their own.
    ASSERT_TRUE(eventually([&] {
        int open = 0;
        for (int w = 1; w <= 2; w++)
            for (int k = 0; k < smp::SplitPointsPerProcess; k++) open += load(smp::slotOf(w).splitPoints[k].active);
        return open >= 2;
    }));

    smp::stopSplit(SplitPly, false);

    EXPECT_TRUE(eventually([&] { return !load(smp::slotOf(1).active) && !load(smp::slotOf(2).active); }));
    for (int w = 0; w <= 2; w++)
        for (int k = 0; k < smp::SplitPointsPerProcess; k++)
            EXPECT_FALSE(load(smp::slotOf(w).splitPoints[k].active)) << "slot " << w << ", split point " << k;
    EXPECT_TRUE(sp.finished);
    EXPECT_FALSE(sp.entries[1].done);
    EXPECT_FALSE(sp.entries[2].done);
}

// The owner closes its split point while a child, its move searched, waits
// for the lock to store the result: the child must drop the result, as the
// abort the close sent tells it, and not mark the entry done nor signal a
// cutoff to a split point that is gone (the owner may already use the ply
// for another node).
TEST_F(SplitPointTest, ResultOfAChildIsDroppedOnceTheSplitPointIsClosed) {
    void* shared = mmap(nullptr, sizeof(Gate), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    gate = new (shared) Gate{0, 0};

    smp::openSplit(Beta, SplitDepth, 0);
    smp::addSplitMove(board::textToMove("a7a6"), 5, EndlessDepth, EndlessDepth, 0);
    // The capture reaches beta at once: a result the child would report.
    smp::addSplitMove(board::textToMove("d8g5"), 1, 4, 4, 0);
    smp::SplitPoint& sp = splitPoint();
    sp.entries[sp.moveCount].move = 0;
    // Published as the owner's first pass does, with the owner on entry 0.
    Ref(sp.active).store(1);
    smp::unlockSplit(0, SplitPly);
    startWorker(1, true);
    alarm(120);  // a worker that never gets as far would leave the owner waiting

    ASSERT_TRUE(eventually([&] { return load(gate->searching) != 0; }));
    ASSERT_TRUE(load(sp.entries[1].taken));
    ASSERT_EQ(sp.entries[1].taker, 1);
    smp::lockSplit(0, SplitPly);
    Ref(gate->released).store(1);
    // The child has finished its search and waits for the lock to store.
    ASSERT_TRUE(eventually([&] { return (load(sp.lockCount) & smp::LockWaiterBit) != 0; }));
    smp::stopSplit(SplitPly, true);
    smp::unlockSplit(0, SplitPly);
    // Through its store step: out of the slot's work, the lock given up.
    ASSERT_TRUE(eventually([&] { return !load(smp::slotOf(1).active) && smp::lockHolder(sp) < 0; }));
    alarm(0);

    EXPECT_FALSE(load(sp.entries[1].done)) << "a result stored in a closed split point";
    EXPECT_EQ(load(sp.cutoffMove), 0);
    EXPECT_EQ(load(smp::slotOf(0).signals) & smp::CutoffSignal, 0) << "a cutoff signalled from a closed split point";
    EXPECT_FALSE(load(sp.active));
    EXPECT_TRUE(load(sp.finished));

    munmap(shared, sizeof(Gate));
    gate = nullptr;
}

// A close that does not wait for the lock (after an abort, or the parent
// reclaiming a lost child's split points) meets a worker that holds the
// lock and is taking an entry. In either order the two must not miss each
// other: the worker either leaves the entry (it sees the close) or is told
// to abort (the close sees its mark); else it would search an orphaned
// entry on into the next search.
TEST_F(SplitPointTest, ACloseWithoutTheLockNeverMissesAWorkerTakingAnEntry) {
    constexpr int Worker = 1;
    struct Case {
        const char* name;
        int owner;  // the slot of the split point: the test's own, or a lost child's
        bool closeFirst;
    };
    const Case cases[] = {
        {"own split point, closed before the mark", 0, true},
        {"own split point, closed after the mark", 0, false},
        {"a lost child's split point, closed before the mark", 2, true},
        {"a lost child's split point, closed after the mark", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smp::SplitPoint& sp = smp::slotOf(c.owner).splitPoints[SplitPly];
        Ref(sp.moveCount).store(2);
        for (int j = 0; j < 2; j++) {
            sp.entries[j].move = j == 0 ? board::textToMove("a7a6") : board::textToMove("h7h6");
            Ref(sp.entries[j].taken).store(0);
            Ref(sp.entries[j].done).store(0);
            sp.entries[j].taker = 0;
        }
        Ref(sp.finished).store(0);
        Ref(sp.active).store(1);
        Ref(smp::slotOf(Worker).signals).store(0);

        // The worker holds the lock and has found entry 1 open.
        smp::parallel.processIndex = Worker;
        ASSERT_TRUE(smp::tryLockSplit(c.owner, SplitPly));
        auto close = [&] {
            smp::parallel.processIndex = 0;
            if (c.owner == 0)
                smp::stopSplit(SplitPly, false);
            else
                smp::closeSplit(c.owner, SplitPly, false);
            smp::parallel.processIndex = Worker;
        };
        if (c.closeFirst) close();
        const bool took = smp::takeEntry(sp, 1);
        if (!c.closeFirst) close();

        const bool told = (Ref(smp::slotOf(Worker).signals).load() & smp::AbortSignal) != 0;
        EXPECT_TRUE(!took || told) << "the worker took the entry of a closed split point and was not told";
        EXPECT_EQ(took, !c.closeFirst);
        EXPECT_TRUE(load(sp.finished));
        EXPECT_FALSE(load(sp.active));
        EXPECT_EQ(smp::lockHolder(sp), Worker) << "the close took or freed a lock it does not hold";
        smp::unlockSplit(c.owner, SplitPly);
        smp::parallel.processIndex = 0;
        Ref(smp::slotOf(Worker).signals).store(0);
    }
}
