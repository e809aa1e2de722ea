// The start of the engine's children through the real binary, as a busy
// shared machine meets it: a child that does not run while it starts
// (stopped, frozen), one that starts slowly on a loaded processor, and one
// killed a moment before "isready". "isready" answers within a short bound
// whatever they do, a child that lives is kept and joins once it is ready,
// and what the engine tells is true.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "smp/shared_layout.h"
#include "tests/engine_session.h"
#include "tests/process_probes.h"

using testing_support::allowedProcessors;
using testing_support::childrenOf;
using testing_support::commandLine;
using testing_support::EngineSession;
using testing_support::FreezerGroup;
using testing_support::MappedArea;
using testing_support::msSince;
using testing_support::settle;

namespace {

using Clock = std::chrono::steady_clock;
using Ref = std::atomic_ref<std::int32_t>;

constexpr const char* Middlegame = "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9";


// A child of the engine that runs the engine's code: "<name> child <id> <index>".
struct Started {
    int pid = 0, sharedId = 0, slot = 0;
};

std::vector<Started> startedChildren(int parent) {
    std::vector<Started> found;
    for (int pid : childrenOf(parent)) {
        const std::vector<std::string> words = commandLine(pid);
        if (words.size() >= 4 && words[1] == "child")
            found.push_back({pid, std::atoi(words[2].c_str()), std::atoi(words[3].c_str())});
    }
    return found;
}

// Polls until the condition holds or timeoutMs passes.
template <class Condition>
bool eventually(Condition condition, int timeoutMs) {
    const auto start = Clock::now();
    while (!condition()) {
        if (msSince(start) > timeoutMs) return false;
        usleep(1000);
    }
    return true;
}

// How a test holds a child so that it does not run.
enum class Hold { Stop, Freeze };

const char* nameOf(Hold hold) { return hold == Hold::Stop ? "stopped" : "frozen"; }

// Lines since mark that tell of a child as failed.
int failureLines(const EngineSession& engine, std::size_t mark) {
    int found = 0;
    for (std::size_t i = mark; i < engine.lines().size(); i++) {
        const std::string& line = engine.lines()[i];
        found += line.find("did not start") != std::string::npos || line.find("ended before") != std::string::npos ||
                 line.find("could not be started") != std::string::npos;
    }
    return found;
}

// Ordinary busy loops, count on each processor of a set, as other jobs on a
// shared machine load it, for their lifetime.
class BusyLoops {
public:
    BusyLoops(const cpu_set_t& processors, int count) {
        for (int processor = 0; processor < CPU_SETSIZE; processor++)
            for (int i = 0; i < count && CPU_ISSET(processor, &processors); i++)
                loops.emplace_back([this, processor] {
                    cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(processor, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                while (!done.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyLoops() {
        done = true;
        for (std::thread& t : loops) t.join();
    }

private:
    std::atomic<bool> done{false};
    std::vector<std::thread> loops;
};

}  // namespace

// A child stopped or frozen after it began to start and before it is
// ready: "isready" does not wait for it (it cannot get ready), nothing is
// told as failed, and the child is kept: once it runs again it gets ready
// and joins the search.
TEST(UciProcessStart, AChildThatDoesNotRunWhileItStartsIsKept) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    for (Hold hold : {Hold::Stop, Hold::Freeze}) {
        SCOPED_TRACE(nameOf(hold));
        std::unique_ptr<FreezerGroup> group;
        if (hold == Hold::Freeze) {
            group = std::make_unique<FreezerGroup>();
            if (!group->usable) {
                std::printf("no freezer control group here (needs the superuser): the frozen case is skipped\n");
                continue;
            }
        }
        EngineSession engine;  // one process
        settle(engine);
        // The child is caught once it runs the engine's code and before it
        // is ready; a start too quick to catch is tried again.
        Started caught;
        for (int attempt = 0; attempt < 20 && !caught.pid; attempt++) {
            engine.send("setoption name Threads value 2");
            // A search starts the child without waiting for it.
            engine.send("position fen " + std::string(Middlegame));
            engine.send("go depth 1");
            const auto start = Clock::now();
            while (!caught.pid && msSince(start) < 5000) {
                const std::vector<Started> children = startedChildren(engine.processId());
                if (children.empty()) continue;
                caught = children[0];
                if (hold == Hold::Stop)
                    ::kill(caught.pid, SIGSTOP);
                else
                    ASSERT_TRUE(group->freeze(caught.pid));
            }
            ASSERT_FALSE(engine.waitFor("bestmove", 20000).empty());
            MappedArea shared(caught.sharedId);
            ASSERT_NE(shared.area, nullptr);
            if (caught.pid && shared.readyPid(caught.slot) == 0) break;
            // Ready before it was caught: let it go and start afresh.
            if (hold == Hold::Stop) ::kill(caught.pid, SIGCONT);
            if (group) group->thaw();
            caught = {};
            engine.send("setoption name Threads value 1");
            settle(engine);
        }
        if (!caught.pid) GTEST_SKIP() << "every child was ready before it could be caught";

        const std::size_t mark = engine.lines().size();
        const auto asked = Clock::now();
        engine.send("isready");
        EXPECT_EQ(engine.waitFor("readyok", 20000), "readyok");
        EXPECT_LT(msSince(asked), 2000) << "isready waited for a child that does not run";
        EXPECT_EQ(failureLines(engine, mark), 0) << "a child that lives was told as failed";
        const std::vector<Started> after = startedChildren(engine.processId());
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].pid, caught.pid) << "the starting child was ended";

        if (hold == Hold::Stop) ::kill(caught.pid, SIGCONT);
        if (group) group->thaw();
        MappedArea shared(caught.sharedId);
        ASSERT_NE(shared.area, nullptr);
        EXPECT_TRUE(eventually([&] { return shared.readyPid(caught.slot) == caught.pid; }, 30000))
            << "the child did not get ready once it ran again";
        // It takes work in the next search.
        engine.send("position fen " + std::string(Middlegame));
        engine.send("go infinite");
        const bool joined = eventually([&] { return shared.active(caught.slot); }, 20000);
        engine.send("stop");
        ASSERT_FALSE(engine.waitFor("bestmove", 20000).empty());
        EXPECT_TRUE(joined) << "the kept child never joined the search";
        EXPECT_EQ(startedChildren(engine.processId()).size(), 1u);
    }
}

// Two processors loaded by two ordinary busy loops each, the engine and
// its children confined to them: a child's start takes far longer than on
// an idle machine. Every "isready" answers within a short bound, no child is
// told as failed or ended for being slow, and each gets ready in the end.
TEST(UciProcessStart, ChildrenStartingOnBusyProcessorsAreKept) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; cpu++)
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &two);
            n++;
        }
    const BusyLoops loops(two, 2);
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    EngineSession engine({}, "", 0);
    ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
    engine.send("setoption name Threads value 3");
    std::map<int, int> first;  // slot -> the pid it had first
    const std::size_t mark = engine.lines().size();
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE("isready " + std::to_string(round + 1));
        const auto asked = Clock::now();
        engine.send("isready");
        ASSERT_EQ(engine.waitFor("readyok", 20000), "readyok");
        EXPECT_LT(msSince(asked), 2000) << "isready waited on the slow children";
        for (const Started& child : startedChildren(engine.processId())) first.emplace(child.slot, child.pid);
        for (const auto& [slot, pid] : first) {
            bool kept = false;
            for (const Started& child : startedChildren(engine.processId())) kept = kept || child.pid == pid;
            EXPECT_TRUE(kept) << "child " << slot << " was ended while it started";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(failureLines(engine, mark), 0) << "a slow child was told as failed";
    ASSERT_EQ(first.size(), 2u);
    const std::vector<Started> children = startedChildren(engine.processId());
    ASSERT_FALSE(children.empty());
    MappedArea shared(children[0].sharedId);
    ASSERT_NE(shared.area, nullptr);
    for (const auto& [slot, pid] : first)
        EXPECT_TRUE(eventually([&, s = slot, p = pid] { return shared.readyPid(s) == p; }, 60000))
            << "child " << slot << " never got ready";
}

// A child killed a moment before "isready" may take a while to go (a
// large process tears down slowly, a frozen one goes only once thawed): it
// is lost, not working, and not a failed start. "isready" starts it again
// at once and tells nothing.
TEST(UciProcessStart, AChildKilledJustBeforeIsreadyIsStartedAgainAtOnce) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    for (const bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "killed while frozen" : "killed");
        std::unique_ptr<FreezerGroup> group;
        if (frozen) {
            group = std::make_unique<FreezerGroup>();
            if (!group->usable) {
                std::printf("no freezer control group here (needs the superuser): the frozen case is skipped\n");
                continue;
            }
        }
        EngineSession engine({}, "", 2);
        settle(engine);
        std::vector<Started> children = startedChildren(engine.processId());
        ASSERT_EQ(children.size(), 1u);
        const Started old = children[0];
        MappedArea shared(old.sharedId);
        ASSERT_NE(shared.area, nullptr);
        ASSERT_TRUE(eventually([&] { return shared.readyPid(old.slot) == old.pid; }, 30000));
        if (group) {
            ASSERT_TRUE(group->freeze(old.pid));
            ASSERT_TRUE(eventually([&] { return testing_support::processState(old.pid) == 'D'; }, 5000));
        }

        const std::size_t mark = engine.lines().size();
        ::kill(old.pid, SIGKILL);
        engine.send("isready");
        ASSERT_EQ(engine.waitFor("readyok", 20000), "readyok");
        EXPECT_EQ(failureLines(engine, mark), 0) << "a lost child was told as a failed start";
        Started renewed;
        for (const Started& child : startedChildren(engine.processId()))
            if (child.pid != old.pid && child.slot == old.slot) renewed = child;
        EXPECT_NE(renewed.pid, 0) << "isready counted the killed child as working";
        if (renewed.pid) {
            EXPECT_TRUE(eventually([&] { return shared.readyPid(old.slot) == renewed.pid; }, 30000))
                << "the child started again never got ready";
        }
        if (group) group->thaw();
        // The old one is reaped once it has gone.
        EXPECT_TRUE(eventually(
            [&] {
                settle(engine);
                for (int pid : childrenOf(engine.processId()))
                    if (pid == old.pid) return false;
                return true;
            },
            20000))
            << "the killed child was never reaped";
    }
}
