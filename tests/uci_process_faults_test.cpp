// The engine's processes under the faults of a busy shared machine, through
// the real binary: children killed or stopped during every kind of search
// and while idle, a stopped child that holds a lock (arranged by writing
// the lock word in the shared area, see HoldLocksFor), option changes in
// any order during a search, restarts that must not be charged to the
// clock, names shared with other pid namespaces, pinning under a narrowed
// set of processors, and how fast "quit" ends everything.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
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
#include <sstream>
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
using testing_support::killAndWait;
using testing_support::MappedArea;
using testing_support::msSince;
using testing_support::settle;
using testing_support::sharedIdOf;

namespace {

using Clock = std::chrono::steady_clock;
using Ref = std::atomic_ref<std::int32_t>;

constexpr const char* Middlegame = "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9";


std::string processName(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// The children by slot index, read from their command lines ("<name> child <id> <index>").
std::map<int, int> childrenBySlot(int parent) {
    std::map<int, int> bySlot;
    for (int pid : childrenOf(parent)) {
        const std::vector<std::string> words = commandLine(pid);
        if (words.size() >= 4 && words[1] == "child") bySlot[std::atoi(words[3].c_str())] = pid;
    }
    return bySlot;
}

// The engine's shared area, mapped as its processes map it.
void stopAndWait(int pid) {
    ::kill(pid, SIGSTOP);
    for (int i = 0; i < 500 && testing_support::processState(pid) != 'T'; i++) usleep(1000);
}

// For its lifetime, sessions run the engine through a shell line (a new
// namespace, another user): the script gets the engine's path as $ENGINE.
class WrappedEngine {
public:
    WrappedEngine(const std::string& name, const std::string& line)
        : script(testing::TempDir() + "zorv_" + name + "_" + std::to_string(getpid())) {
        const char* chosen = std::getenv("ZORV_TEST_ENGINE");
        if (chosen && *chosen) previous = chosen;
        {
            std::ofstream file(script);
            file << "#!/bin/sh\nENGINE='" << (previous.empty() ? std::string(ZORV_ENGINE_BINARY) : previous)
                 << "'\n" << line << "\n";
        }
        chmod(script.c_str(), 0755);
        setenv("ZORV_TEST_ENGINE", script.c_str(), 1);
    }
    ~WrappedEngine() {
        if (previous.empty())
            unsetenv("ZORV_TEST_ENGINE");
        else
            setenv("ZORV_TEST_ENGINE", previous.c_str(), 1);
        std::remove(script.c_str());
    }
    WrappedEngine(const WrappedEngine&) = delete;
    WrappedEngine& operator=(const WrappedEngine&) = delete;

private:
    std::string script;
    std::string previous;
};

int depthOf(const std::string& finalLine) {
    return finalLine.size() > 11 ? std::atoi(finalLine.c_str() + 11) : 0;
}

// A session with n processes, all children ready.
void startWith(EngineSession& engine, int processes) {
    engine.send("setoption name Threads value " + std::to_string(processes));
    settle(engine);
    // "isready" waits only a moment for the children: on a busy machine one
    // may still be starting, and joins once it shows itself in its slot.
    MappedArea shared(sharedIdOf(engine.processId()));
    if (!shared.area) return;
    const auto start = Clock::now();
    for (;;) {
        int ready = 0;
        for (int i = 1; i < processes; i++) ready += Ref(shared.slot(i).processId).load() != 0;
        if (ready == processes - 1 || msSince(start) > 60000) return;
        usleep(10000);
    }
}

}  // namespace

// A child killed in the middle of each kind of search: the search goes on
// with the others and answers at its own limit (a depth searched to the
// end, a node budget spent, the time used), and one without a limit keeps
// reporting until "stop".
TEST(UciProcessFaults, AChildKilledDuringASearchCostsOnlyItsWork) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    struct Case {
        const char* go;
        const char* check;  // depth, nodes, time, infinite, ponder
        int depth;          // the depth the answer must have reached (depth)
    };
    const Case cases[] = {
        {"go depth 14", "depth", 14},
        {"go nodes 2500000", "nodes", 0},
        {"go movetime 2500", "time", 0},
        {"go wtime 20000 btime 20000 winc 0 binc 0 movestogo 2", "time", 0},
        {"go infinite", "infinite", 0},
        {"go ponder wtime 60000 btime 60000", "ponder", 0},
        {"go mate 9 depth 13", "depth", 13},
        {"go infinite searchmoves e1g1 d1c2 a2a3", "infinite", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        EngineSession engine;
        startWith(engine, allowedProcessors() >= 3 ? 3 : 2);
        if (std::string(c.go).find("infinite") != std::string::npos && std::string(c.go).find("search") == std::string::npos)
            engine.send("setoption name MultiPV value 2");
        engine.send("position fen " + std::string(Middlegame));
        const auto start = Clock::now();
        engine.send(c.go);
        // The children work on split points from about depth 6 on.
        ASSERT_FALSE(engine.waitFor("info depth 9", 30000).empty());
        // "go" does not wait for a child that was slow to start on a busy
        // machine: it joins once it is ready.
        std::map<int, int> kids = childrenBySlot(engine.processId());
        for (int wait = 0; kids.empty() && wait < 1000; wait++) {
            usleep(10000);
            kids = childrenBySlot(engine.processId());
        }
        ASSERT_FALSE(kids.empty());
        killAndWait(kids.begin()->second);
        const std::size_t afterKill = engine.lines().size();

        const std::string check = c.check;
        if (check == "infinite" || check == "ponder") {
            // Still searching, and still telling: deeper lines come.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_EQ(engine.waitFor("bestmove", 1000), "") << "a bestmove nothing asked for";
            int deeper = 0;
            for (std::size_t i = afterKill; i < engine.lines().size(); i++)
                deeper += engine.lines()[i].rfind("info depth", 0) == 0;
            EXPECT_GT(deeper, 0) << "nothing reported after the child was lost";
            engine.send(check == "ponder" ? "ponderhit" : "stop");
            if (check == "ponder") engine.send("stop");
            EXPECT_FALSE(engine.waitFor("bestmove", 30000).empty());
        } else {
            const std::string best = engine.waitFor("bestmove", 120000);
            ASSERT_FALSE(best.empty());
            const std::string final = testing_support::lastFinalLine(engine);
            if (check == "depth") {
                EXPECT_EQ(depthOf(final), c.depth) << final;
            } else if (check == "nodes") {
                EXPECT_GE(testing_support::nodesIn(final), 2500000) << final;
            } else {
                EXPECT_GE(msSince(start), 1000) << "answered at once after the loss";
            }
        }
        // The lost child is back for the next search.
        settle(engine);
        EXPECT_EQ(childrenBySlot(engine.processId()).size(), kids.size());
        engine.send("go depth 8");
        EXPECT_FALSE(engine.waitFor("bestmove", 30000).empty());
    }
}

// "Hash", "Threads", "Clear Hash" and "ucinewgame" sent while a search runs
// or holds its move wait for its answer and then all apply, in any order:
// the latest "Hash" and "Threads" count, and no table size is used over a
// block of another size. The size shows in the table's object (more
// processes than one) or in how full a long search leaves it (one).
TEST(UciProcessFaults, ChangesDuringASearchAllApplyAfterItInAnyOrder) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    struct Case {
        std::vector<std::string> during;  // sent while the search holds its move
        int processes;                    // what must run afterwards
        int hashMiB;                      // the table's size afterwards
    };
    const int three = allowedProcessors() >= 3 ? 3 : 2;
    const std::string threeText = std::to_string(three);
    const Case cases[] = {
        {{"setoption name Hash value 16", "setoption name Threads value " + threeText}, three, 16},
        {{"setoption name Threads value " + threeText, "setoption name Hash value 16"}, three, 16},
        {{"setoption name Hash value 1", "setoption name Threads value " + threeText}, three, 1},
        {{"setoption name Hash value 1", "setoption name Threads value 1"}, 1, 1},
        {{"setoption name Threads value 4", "setoption name Threads value 2", "setoption name Hash value 8",
          "setoption name Hash value 4"},
         2, 4},
        {{"setoption name Threads value 1", "setoption name Threads value 2"}, 2, 64},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& line : c.during) trace += line + "; ";
        SCOPED_TRACE(trace);
        EngineSession engine;
        startWith(engine, 2);
        engine.send("position fen " + std::string(Middlegame));
        engine.send("go infinite");
        ASSERT_FALSE(engine.waitFor("info depth 5", 30000).empty());
        // The search ends and holds its move: the changes must wait for "stop".
        engine.send("setoption name MultiPV value 2");
        for (const std::string& line : c.during) engine.send(line);
        engine.send("stop");
        ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty());
        settle(engine);
        const std::map<int, int> kids = childrenBySlot(engine.processId());
        EXPECT_EQ(int(kids.size()), c.processes - 1);
        if (c.processes > 1) {
            const std::string name = "/dev/shm/ZORV_HASH_" + std::to_string(sharedIdOf(engine.processId()));
            struct stat info {};
            ASSERT_EQ(stat(name.c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_size, static_cast<off_t>(c.hashMiB) << 20);
        } else {
            // 1 MiB holds 65,536 entries: a search of millions of nodes fills it.
            engine.send("setoption name MultiPV value 1");
            engine.send("position fen " + std::string(Middlegame));
            engine.send("go nodes 1500000");
            ASSERT_FALSE(engine.waitFor("bestmove", 60000).empty());
            std::string last;
            for (const std::string& line : engine.lines())
                if (line.find(" hashfull ") != std::string::npos) last = line;
            const std::size_t at = last.find(" hashfull ");
            ASSERT_NE(at, std::string::npos);
            const int full = std::atoi(last.c_str() + at + 10);
            if (c.hashMiB == 1) {
                EXPECT_GT(full, 500) << last;
            } else {
                EXPECT_LT(full, 500) << last;
            }
        }
        engine.send("position fen " + std::string(Middlegame));
        engine.send("go depth 8");
        EXPECT_FALSE(engine.waitFor("bestmove", 30000).empty());
    }
}

// "Clear Hash" or "ucinewgame", then "Threads", during a search: the table
// is cleared all the same, so the same search afterwards starts afresh
// instead of answering from the stored line without a node.
TEST(UciProcessFaults, AClearBeforeAThreadsChangeStillClears) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    for (const char* clear : {"setoption name Clear Hash", "ucinewgame"}) {
        SCOPED_TRACE(clear);
        EngineSession engine;
        startWith(engine, 2);
        engine.send("position fen " + std::string(Middlegame));
        engine.send("go depth 10");
        ASSERT_FALSE(engine.waitFor("bestmove", 60000).empty());
        engine.send("position fen " + std::string(Middlegame));
        engine.send("go infinite");
        ASSERT_FALSE(engine.waitFor("info depth", 30000).empty());
        engine.send(clear);
        engine.send("setoption name Threads value 1");
        engine.send("stop");
        ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty());
        engine.send("position fen " + std::string(Middlegame));
        engine.send("go depth 10");
        ASSERT_FALSE(engine.waitFor("bestmove", 60000).empty());
        EXPECT_GT(testing_support::nodesIn(testing_support::lastFinalLine(engine)), 1000)
            << testing_support::lastFinalLine(engine);
    }
}

namespace {

// Makes child `holder` the holder of every lock of the parent's split
// points, as if it had taken one and then stopped: the child is stopped
// first, so that it cannot touch the words, then the words are written as
// a holder writes them (its index + 1). The parent's first split then meets
// a lock whose holder does not run.
void holdLocksFor(MappedArea& shared, int holder) {
    for (int k = 1; k < smp::SplitPointsPerProcess; k++)
        Ref(shared.slot(0).splitPoints[k].lockCount).store(holder + 1);
}

}  // namespace

// A child stopped while it holds a lock the parent needs: the parent still
// serves "isready" and its clock, answers at its time, and goes on without
// that child, which is ended and started again for the next search.
TEST(UciProcessFaults, AStoppedChildHoldingALockFreezesNothing) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    EngineSession engine;
    startWith(engine, 2);
    const std::map<int, int> kids = childrenBySlot(engine.processId());
    ASSERT_EQ(kids.size(), 1u);
    const int child = kids.begin()->second;
    MappedArea shared(sharedIdOf(engine.processId()));
    ASSERT_NE(shared.area, nullptr);
    stopAndWait(child);
    holdLocksFor(shared, kids.begin()->first);

    engine.send("position fen " + std::string(Middlegame));
    const auto start = Clock::now();
    engine.send("go movetime 3000");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto asked = Clock::now();
    engine.send("isready");
    EXPECT_EQ(engine.waitFor("readyok", 20000), "readyok");
    EXPECT_LT(msSince(asked), 1500) << "isready waited for the stopped child";
    ASSERT_FALSE(engine.waitFor("bestmove", 20000).empty());
    const long long took = msSince(start);
    EXPECT_GE(took, 2500);
    EXPECT_LT(took, 4500) << "the search waited for the stopped child";
    ::kill(child, SIGCONT);

    settle(engine);
    EXPECT_EQ(childrenBySlot(engine.processId()).size(), 1u);
    engine.send("go depth 10");
    EXPECT_FALSE(engine.waitFor("bestmove", 30000).empty());
}

// The same wait with the holder running but never letting go (a frozen
// control group looks like that): "stop" is served while the parent
// waits, and the search answers.
TEST(UciProcessFaults, StopIsServedWhileTheParentWaitsForALock) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    EngineSession engine;
    startWith(engine, 2);
    const std::map<int, int> kids = childrenBySlot(engine.processId());
    ASSERT_EQ(kids.size(), 1u);
    MappedArea shared(sharedIdOf(engine.processId()));
    ASSERT_NE(shared.area, nullptr);
    // The child runs on; only the words say it holds the locks.
    holdLocksFor(shared, kids.begin()->first);
    engine.send("position fen " + std::string(Middlegame));
    engine.send("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto asked = Clock::now();
    engine.send("isready");
    EXPECT_EQ(engine.waitFor("readyok", 20000), "readyok");
    engine.send("stop");
    EXPECT_FALSE(engine.waitFor("bestmove", 20000).empty());
    EXPECT_LT(msSince(asked), 700) << "the parent served its input only once it gave up on the holder";
    settle(engine);
    engine.send("go depth 10");
    EXPECT_FALSE(engine.waitFor("bestmove", 30000).empty());
}

// An idle child that does not run must not keep the higher-numbered ones
// from work: with child 1 stopped, children 2 and 3 still join.
TEST(UciProcessFaults, AStoppedIdleChildDoesNotIdleTheOthers) {
    if (allowedProcessors() < 4) GTEST_SKIP() << "needs four processors";
    EngineSession engine;
    startWith(engine, 4);
    const std::map<int, int> kids = childrenBySlot(engine.processId());
    ASSERT_EQ(kids.size(), 3u);
    MappedArea shared(sharedIdOf(engine.processId()));
    ASSERT_NE(shared.area, nullptr);
    stopAndWait(kids.at(1));
    engine.send("position fen " + std::string(Middlegame));
    engine.send("go movetime 2000");
    int busy = 0;
    const auto start = Clock::now();
    while (msSince(start) < 1800) {
        busy += Ref(shared.slot(2).active).load() + Ref(shared.slot(3).active).load();
        usleep(500);
    }
    EXPECT_FALSE(engine.waitFor("bestmove", 20000).empty());
    EXPECT_GT(busy, 100) << "the children above the stopped one hardly worked";
    ::kill(kids.at(1), SIGCONT);
    settle(engine);
}

// A lost child is started again without holding up the search: the search
// runs before the child is ready, and the child joins once it is. After a
// "Threads" change, "readyok" comes at once; a child not ready by then was
// told of as still starting, and is kept until it is ready.
TEST(UciProcessFaults, RestartsAreNotChargedToTheClock) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    const int processes = allowedProcessors() >= 4 ? 4 : 2;
    EngineSession engine;
    startWith(engine, 2);
    // Mapped beforehand (a restart keeps the area), so that the slots are
    // read the moment readyok comes.
    MappedArea shared(sharedIdOf(engine.processId()));
    ASSERT_NE(shared.area, nullptr);
    const std::size_t mark = engine.lines().size();
    engine.send("setoption name Threads value " + std::to_string(processes + 1));
    engine.send("isready");
    ASSERT_EQ(engine.waitFor("readyok", 20000), "readyok");
    // A slot, once filled, stays so: those empty now were empty at readyok.
    int starting = 0;
    for (int i = 1; i <= processes; i++) starting += Ref(shared.slot(i).processId).load() == 0;
    int told = 0;
    for (std::size_t i = mark; i < engine.lines().size(); i++) {
        const std::string& line = engine.lines()[i];
        if (line.find(" search processes still starting;") != std::string::npos)
            told = std::atoi(line.c_str() + std::string("info string ").size());
    }
    EXPECT_LE(starting, told) << "readyok with " << starting << " children starting, and " << told << " told";
    const auto asked = Clock::now();
    int ready = 0;
    while (msSince(asked) < 60000) {
        ready = 0;
        for (int i = 1; i <= processes; i++) ready += Ref(shared.slot(i).processId).load() != 0;
        if (ready == processes) break;
        usleep(10000);
    }
    EXPECT_EQ(ready, processes) << "a child still starting was lost";
    engine.send("setoption name Threads value " + std::to_string(processes));
    settle(engine);
    for (const auto& [slot, pid] : childrenBySlot(engine.processId())) killAndWait(pid);

    engine.send("position fen " + std::string(Middlegame));
    // Long enough for a child at the lowest priority to start on a busy
    // machine of two processors.
    engine.send("go movetime 4000");
    ASSERT_FALSE(engine.waitFor("info depth 1", 20000).empty());
    int readyAtStart = 0;
    for (int i = 1; i < processes; i++) readyAtStart += Ref(shared.slot(i).processId).load() != 0;
    EXPECT_LT(readyAtStart, processes - 1) << "the search waited for the restarted children";
    int joined = 0;
    while (engine.waitFor("bestmove", 20).empty()) {
        for (int i = 1; i < processes; i++) joined += Ref(shared.slot(i).active).load();
        usleep(500);
    }
    EXPECT_GT(joined, 0) << "no restarted child joined the search";
}

// Two engines whose pids are alike in their own pid namespaces, sharing
// /dev/shm: each keeps its own objects, and the start of one leaves the
// other's alone.
TEST(UciProcessFaults, EnginesInOtherPidNamespacesKeepTheirOwnObjects) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    if (std::system("unshare --pid --fork true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pid namespaces here";
    const WrappedEngine wrapped("unshare", "exec unshare --pid --fork \"$ENGINE\" \"$@\"");
    auto engineOf = [](EngineSession& s) {
        const std::vector<int> inner = childrenOf(s.processId());
        return inner.empty() ? 0 : inner[0];
    };
    {
        EngineSession first(std::vector<std::string>{});
        first.send("setoption name Threads value 2");
        settle(first);
        EngineSession second(std::vector<std::string>{});
        second.send("setoption name Threads value 2");
        settle(second);
        const int a = sharedIdOf(engineOf(first)), b = sharedIdOf(engineOf(second));
        ASSERT_NE(a, 0);
        ASSERT_NE(b, 0);
        EXPECT_NE(a, b);
        struct stat info {};
        EXPECT_EQ(stat(("/dev/shm/ZORV_SHARED_" + std::to_string(a)).c_str(), &info), 0)
            << "the second engine removed the first one's objects";
        for (EngineSession* s : {&first, &second}) {
            s->send("position fen " + std::string(Middlegame));
            s->send("go depth 10");
        }
        for (EngineSession* s : {&first, &second}) EXPECT_FALSE(s->waitFor("bestmove", 60000).empty());
        for (EngineSession* s : {&first, &second}) s->send("quit");
        for (EngineSession* s : {&first, &second}) EXPECT_EQ(s->finish(), 0);
    }
}

// Under a narrowed set that is not one processor per process (a manager
// wrapping a whole match in one set), no process is pinned: each may run
// anywhere in the set.
TEST(UciProcessFaults, NoPinningInASharedNarrowedSet) {
    cpu_set_t own;
    CPU_ZERO(&own);
    sched_getaffinity(0, sizeof own, &own);
    if (CPU_COUNT(&own) < 4) GTEST_SKIP() << "needs four processors";
    cpu_set_t three;
    CPU_ZERO(&three);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 3; cpu++)
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &three);
            n++;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof three, &three), 0);
    EngineSession engine;
    ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
    startWith(engine, 2);
    std::vector<int> pids = childrenOf(engine.processId());
    ASSERT_EQ(pids.size(), 1u);
    pids.push_back(engine.processId());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int pid : pids) {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(pid, sizeof set, &set);
        EXPECT_TRUE(CPU_EQUAL(&set, &three)) << pid << " was pinned to " << CPU_COUNT(&set) << " processors";
    }
}

// Children carry the parent's name (ps, pgrep -x), and "quit" during a
// search ends every process at once.
TEST(UciProcessFaults, ChildrenCarryTheParentsNameAndQuitEndsAllAtOnce) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    const int processes = allowedProcessors() >= 8 ? 8 : allowedProcessors();
    EngineSession engine;
    startWith(engine, processes);
    const std::vector<int> kids = childrenOf(engine.processId());
    ASSERT_EQ(int(kids.size()), processes - 1);
    const std::string parentName = processName(engine.processId());
    const std::vector<std::string> parentLine = commandLine(engine.processId());
    for (int pid : kids) {
        EXPECT_EQ(processName(pid), parentName);
        const std::vector<std::string> words = commandLine(pid);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words[0], parentLine.at(0));
    }
    engine.send("position fen " + std::string(Middlegame));
    engine.send("go infinite");
    ASSERT_FALSE(engine.waitFor("info depth 10", 30000).empty());
    const auto start = Clock::now();
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
    for (int pid : kids)
        while (!testing_support::processEnded(pid) && msSince(start) < 5000) usleep(1000);
    // The kernel frees the hash tables as the last process goes; a
    // sanitizer's checks at exit come on top of that.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long long Bound = 1500;
#else
    // A busy machine of two processors running other tests meanwhile takes
    // a few hundred ms; a wait for each child would take a second each.
    constexpr long long Bound = 1000;
#endif
    EXPECT_LT(msSince(start), Bound) << "quit took long to end every process";
}

// Where the shared memory cannot hold the tables the engine falls back to
// one process; a later "Hash" that fits brings the processes asked for
// back. Run in a mount namespace of its own with a small /dev/shm.
TEST(UciProcessFaults, TheProcessesComeBackOnceTheTablesFit) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    if (std::system("unshare --mount sh -c 'mount -t tmpfs -o size=1m tmpfs /dev/shm' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespaces here";
    // 57 MB of shared area, 16 MB of PV hash and 16 MB of table fit; 512 MB of table does not.
    const WrappedEngine wrapped(
        "small_shm", "exec unshare --mount sh -c 'mount -t tmpfs -o size=160m tmpfs /dev/shm && exec \"$0\"' \"$ENGINE\"");
    {
        // unshare and the shell exec the engine: the session's process is the engine.
        EngineSession session(std::vector<std::string>{});
        auto engineOf = [&] { return session.processId(); };
        session.send("setoption name Threads value 2");
        settle(session);
        ASSERT_EQ(childrenOf(engineOf()).size(), 1u);
        const std::size_t mark = session.lines().size();
        session.send("setoption name Hash value 512");
        settle(session);
        EXPECT_GT(testing_support::countLines(session, "info string", mark), 0) << "the fallback was not told";
        EXPECT_EQ(childrenOf(engineOf()).size(), 0u);
        session.send("setoption name Hash value 16");
        settle(session);
        EXPECT_EQ(childrenOf(engineOf()).size(), 1u) << "the processes asked for did not come back";
        // One process asked for during a fallback is what stays wanted.
        session.send("setoption name Hash value 512");
        session.send("setoption name Threads value 1");
        session.send("setoption name Hash value 16");
        settle(session);
        EXPECT_EQ(childrenOf(engineOf()).size(), 0u) << "Threads 1 was forgotten";
        session.send("position fen " + std::string(Middlegame));
        session.send("go depth 10");
        EXPECT_FALSE(session.waitFor("bestmove", 60000).empty());
        session.send("quit");
        EXPECT_EQ(session.finish(), 0);
    }
}

namespace {

// The processes of the user the limited sessions run as, all its own.
constexpr int LimitedUser = 65534;

bool canRunLimited() {
    return getuid() == 0 &&
           std::system("setpriv --version >/dev/null 2>&1 && prlimit --version >/dev/null 2>&1") == 0;
}

int processesOfLimitedUser() {
    int others = 0;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            struct stat info {};
            const std::string dir = std::string("/proc/") + entry->d_name;
            if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' && stat(dir.c_str(), &info) == 0 &&
                info.st_uid == LimitedUser)
                others++;
        }
        closedir(proc);
    }
    return others;
}

// The engine as that user, with room for `room` processes (threads count)
// beside those it runs already. A sanitizer's leak check at the exit starts
// a task of its own, which the limit may refuse while a child still goes:
// leaks are checked by the other sessions.
std::string limitedLine(int room) {
    const std::string id = std::to_string(LimitedUser);
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"; export ASAN_OPTIONS; exec setpriv --reuid=" +
           id +
           " --regid=" + id + " --clear-groups prlimit --nproc=" + std::to_string(processesOfLimitedUser() + room) +
           " \"$ENGINE\"";
}

}  // namespace

// A child the system refuses to start (too many processes) is told in an
// info string and tried again at the next "isready" or "go", at most once a
// second, while the engine searches with the processes it has. Run as an
// ordinary user with a process limit, which the superuser would not meet.
TEST(UciProcessFaults, AFailedStartIsToldAndTriedAgain) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    if (!canRunLimited()) GTEST_SKIP() << "needs the superuser to run the engine as another user";
    // Two processes of that user at most beside those it runs already:
    // the engine and one child.
    const WrappedEngine wrapped("nproc", limitedLine(2));
    {
        EngineSession engine(std::vector<std::string>{});
        // The default count at start-up is refused too; what counts is after it.
        settle(engine);
        std::size_t mark = engine.lines().size();
        engine.send("setoption name Threads value 3");
        settle(engine);
        const std::string refused = "info string search process";
        EXPECT_EQ(testing_support::countLines(engine, refused, mark), 1);
        EXPECT_EQ(testing_support::countLines(engine, "Error", mark), 0);
        mark = engine.lines().size();
        settle(engine);
        EXPECT_EQ(testing_support::countLines(engine, refused, mark), 0) << "tried again within a second";
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        mark = engine.lines().size();
        settle(engine);
        EXPECT_EQ(testing_support::countLines(engine, refused, mark), 1) << "not tried again";
        EXPECT_EQ(childrenOf(engine.processId()).size(), 1u);
        engine.send("position fen " + std::string(Middlegame));
        engine.send("go depth 10");
        EXPECT_FALSE(engine.waitFor("bestmove", 60000).empty());
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
    }
}

// With no room for another process or thread at all, the engine does its
// start-up work on its own thread, searches alone and ends as usual.
TEST(UciProcessFaults, NoRoomForAThreadStillStarts) {
    if (!canRunLimited()) GTEST_SKIP() << "needs the superuser to run the engine as another user";
    const WrappedEngine wrapped("nothread", limitedLine(1));
    EngineSession engine(std::vector<std::string>{}, "", 0);
    settle(engine);
    engine.send("position fen " + std::string(Middlegame));
    engine.send("go depth 8");
    EXPECT_FALSE(engine.waitFor("bestmove", 60000).empty());
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}

// The test mode too: a child killed while "epd" runs costs no position,
// and the engine is whole afterwards.
TEST(UciProcessFaults, AChildKilledDuringTheEpdTest) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    const std::string dir = testing::TempDir() + "zorv_epd_kill_" + std::to_string(getpid()) + "/";
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    {
        std::ofstream file(dir + "op.epd");
        file << Middlegame << "\n" << Middlegame << "\n";
    }
    {
        EngineSession engine({}, dir, allowedProcessors() >= 3 ? 3 : 2);
        settle(engine);
        const std::map<int, int> kids = childrenBySlot(engine.processId());
        ASSERT_FALSE(kids.empty());
        engine.send("epd");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        killAndWait(kids.begin()->second);
        EXPECT_FALSE(engine.waitFor("Position 1: ", 30000).empty());
        EXPECT_FALSE(engine.waitFor("Position 2: ", 30000).empty());
        settle(engine);
        EXPECT_EQ(childrenBySlot(engine.processId()).size(), kids.size());
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}


// A child frozen in a control group while it holds a lock does not show as
// stopped: the parent gives up on it after a bounded wait all the same,
// without waiting for it to die, and answers in time.
TEST(UciProcessFaults, AFrozenChildHoldingALockIsGivenUp) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    FreezerGroup group;
    if (!group.usable) GTEST_SKIP() << "no freezer control group here";
    EngineSession engine;
    startWith(engine, 2);
    const std::map<int, int> kids = childrenBySlot(engine.processId());
    ASSERT_EQ(kids.size(), 1u);
    MappedArea shared(sharedIdOf(engine.processId()));
    ASSERT_NE(shared.area, nullptr);
    ASSERT_TRUE(group.freeze(kids.begin()->second));
    holdLocksFor(shared, kids.begin()->first);
    engine.send("position fen " + std::string(Middlegame));
    const auto start = Clock::now();
    engine.send("go movetime 3000");
    ASSERT_FALSE(engine.waitFor("bestmove", 20000).empty());
    const long long took = msSince(start);
    EXPECT_GE(took, 2500);
    EXPECT_LT(took, 5000) << "the search waited for the frozen child";
    group.thaw();
    settle(engine);
    EXPECT_EQ(childrenBySlot(engine.processId()).size(), 1u);
    engine.send("go depth 10");
    EXPECT_FALSE(engine.waitFor("bestmove", 30000).empty());
    // The child ended while frozen dies once thawed: it is reaped then, not
    // left a zombie for the engine's whole life.
    bool zombie = true;
    for (int wait = 0; wait < 100 && zombie; wait++) {
        settle(engine);
        zombie = false;
        for (int pid : childrenOf(engine.processId()))
            zombie = zombie || testing_support::processState(pid) == 'Z';
        if (zombie) usleep(20000);
    }
    EXPECT_FALSE(zombie) << "a child ended while frozen was never reaped";
}

namespace {

enum class Holder { Frozen, Running };

// The answer to "go movetime" past its limit, or to "stop" during "go
// infinite" after the stop, in ms, with the engine's one child named the
// holder of every lock of the parent's split points shortly before: the
// parent is waiting for one of them when the answer is due, and closing its
// split points after the abort meets them again. False when the child could
// not be frozen.
bool answerDelays(Holder holder, long long& pastLimit, long long& afterStop) {
    FreezerGroup group;
    if (holder == Holder::Frozen && !group.usable) return false;
    EngineSession engine;
    startWith(engine, 2);
    const std::map<int, int> kids = childrenBySlot(engine.processId());
    EXPECT_EQ(kids.size(), 1u);
    if (kids.empty()) return false;
    MappedArea shared(sharedIdOf(engine.processId()));
    EXPECT_NE(shared.area, nullptr);
    if (!shared.area) return false;
    if (holder == Holder::Frozen && !group.freeze(kids.begin()->second)) return false;
    engine.send("position fen " + std::string(Middlegame));

    // Held from 700 ms before the limit: the parent meets a held lock well
    // before it, and gives up on the holder itself (after a second) only after it.
    constexpr int MoveTime = 2000;
    const auto start = Clock::now();
    engine.send("go movetime " + std::to_string(MoveTime));
    std::this_thread::sleep_for(std::chrono::milliseconds(MoveTime - 700));
    holdLocksFor(shared, kids.begin()->first);
    EXPECT_FALSE(engine.waitFor("bestmove", 20000).empty());
    pastLimit = msSince(start) - MoveTime;

    engine.send("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    holdLocksFor(shared, kids.begin()->first);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto stopped = Clock::now();
    engine.send("stop");
    EXPECT_FALSE(engine.waitFor("bestmove", 20000).empty());
    afterStop = msSince(stopped);

    group.thaw();
    settle(engine);
    engine.send("go depth 8");
    EXPECT_FALSE(engine.waitFor("bestmove", 30000).empty());
    return true;
}

}  // namespace

// No wait of the parent outlives its clock or "stop", whatever the holder
// of a lock it needs does: one in a frozen control group (which does not
// show as stopped) and one that runs but never lets go (a child the
// scheduler does not run looks the same). The close of the split points
// after the abort does not wait for the holder at all. The answers are due
// at once; the bound only allows for a busy machine.
TEST(UciProcessFaults, TheAnswerIsOnTimeWhileAFrozenChildHoldsALock) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    long long pastLimit = 0, afterStop = 0;
    if (!answerDelays(Holder::Frozen, pastLimit, afterStop))
        GTEST_SKIP() << "no freezer control group here (needs the superuser and /sys/fs/cgroup/freezer)";
    EXPECT_LT(pastLimit, 500) << "ms past the limit";
    EXPECT_LT(afterStop, 500) << "ms after stop";
}

TEST(UciProcessFaults, TheAnswerIsOnTimeWhileARunningChildKeepsALock) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    long long pastLimit = 0, afterStop = 0;
    ASSERT_TRUE(answerDelays(Holder::Running, pastLimit, afterStop));
    EXPECT_LT(pastLimit, 500) << "ms past the limit";
    EXPECT_LT(afterStop, 500) << "ms after stop";
}

// A child stopped while it works on an entry, holding no lock, keeps its
// slot busy and its split points open, and never reads the abort that
// would end its work: it is ended during the search as a holder would be,
// the search answers, and the next search has it back.
TEST(UciProcessFaults, AChildStoppedWhileItWorksIsEnded) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    EngineSession engine;
    startWith(engine, 2);
    MappedArea shared(sharedIdOf(engine.processId()));
    ASSERT_NE(shared.area, nullptr);
    int index = 0, child = 0;
    auto holdsALock = [&] {
        for (int m = 0; m < smp::MaxProcesses; m++)
            for (int k = 0; k < smp::SplitPointsPerProcess; k++)
                if ((Ref(shared.slot(m).splitPoints[k].lockCount).load() & 0xFF) == index + 1) return true;
        return false;
    };
    bool caught = false;
    for (int round = 0; round < 5 && !caught; round++) {
        if (round > 0) {
            // Stopped a moment with a lock held, the child was ended, as it
            // must be on a busy machine: again with the one started anew.
            engine.send("stop");
            ASSERT_FALSE(engine.waitFor("bestmove", 20000).empty());
            // Afresh, so that the search comes to the depths the children
            // share again instead of starting from the stored line.
            engine.send("ucinewgame");
            startWith(engine, 2);
        }
        const std::map<int, int> kids = childrenBySlot(engine.processId());
        ASSERT_EQ(kids.size(), 1u);
        index = kids.begin()->first;
        child = kids.begin()->second;
        engine.send("position fen " + std::string(Middlegame));
        engine.send("go infinite");
        ASSERT_FALSE(engine.waitFor("info depth 9", 30000).empty());
        // Stopped at a moment it works and holds nothing (most of its time).
        for (int attempt = 0; attempt < 200 && !caught && !testing_support::processEnded(child); attempt++) {
            while (!Ref(shared.slot(index).active).load() && !testing_support::processEnded(child)) usleep(200);
            stopAndWait(child);
            caught = testing_support::processState(child) == 'T' && Ref(shared.slot(index).active).load() &&
                     !holdsALock();
            if (!caught) {
                ::kill(child, SIGCONT);
                usleep(2000);
            }
        }
    }
    ASSERT_TRUE(caught) << "the child never worked without a lock";
    bool ended = false;
    for (int wait = 0; wait < 500 && !ended; wait++) {
        ended = testing_support::processEnded(child);
        if (!ended) usleep(10000);
    }
    if (!ended) ::kill(child, SIGCONT);
    EXPECT_TRUE(ended) << "a child stopped while it worked was kept";
    engine.send("stop");
    EXPECT_FALSE(engine.waitFor("bestmove", 20000).empty());
    settle(engine);
    EXPECT_EQ(childrenBySlot(engine.processId()).size(), 1u);
    engine.send("go depth 8");
    EXPECT_FALSE(engine.waitFor("bestmove", 30000).empty());
}
