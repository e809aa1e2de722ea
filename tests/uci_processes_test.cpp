// The engine's processes under ordinary faults, through the real binary: a
// child lost while the engine waits, the binary replaced on disk, a strict
// umask, a change of "Threads" between searches, and where the processes run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine_session.h"

using testing_support::allowedProcessors;
using testing_support::childrenOf;
using testing_support::EngineSession;
using testing_support::killAndWait;
using testing_support::settle;

namespace {

using Clock = std::chrono::steady_clock;

long long nodesOfLast(const EngineSession& engine) {
    return testing_support::nodesIn(testing_support::lastFinalLine(engine));
}

// How long a timed search took from "go" to its answer, in ms.
long long timedSearch(EngineSession& engine, const std::string& go) {
    const auto start = Clock::now();
    engine.send(go);
    const std::string best = engine.waitFor("bestmove", 30000);
    EXPECT_FALSE(best.empty()) << go;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(UciProcesses, AChildLostWhileIdleIsStartedAgain) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    EngineSession engine;
    engine.send("setoption name Threads value 2");
    settle(engine);
    std::vector<int> children = childrenOf(engine.processId());
    ASSERT_EQ(children.size(), 1u);
    killAndWait(children[0]);

    // The search is not cut short for want of the child: it lasts its time.
    engine.send("position startpos");
    EXPECT_GE(timedSearch(engine, "go movetime 2000"), 1800);
    children = childrenOf(engine.processId());
    ASSERT_EQ(children.size(), 1u);

    // Lost again while idle: an infinite search still waits for "stop".
    killAndWait(children[0]);
    engine.send("go infinite");
    EXPECT_EQ(engine.waitFor("bestmove", 1500), "") << "a bestmove nothing asked for";
    engine.send("stop");
    EXPECT_FALSE(engine.waitFor("bestmove").empty());
    settle(engine);
    EXPECT_EQ(childrenOf(engine.processId()).size(), 1u);
}

TEST(UciProcesses, ChildrenRunTheProgramThatRuns) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    // A copy of the engine, then something else put where it was (a rebuild
    // while a GUI holds the engine).
    const std::string dir = testing::TempDir() + "zorv_replaced_" + std::to_string(getpid()) + "/";
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    const char* chosen = std::getenv("ZORV_TEST_ENGINE");
    const std::string binary = chosen ? chosen : "";
    std::system(("cp '" + (binary.empty() ? std::string(ZORV_ENGINE_BINARY) : binary) + "' '" + dir + "zorv'").c_str());
    setenv("ZORV_TEST_ENGINE", (dir + "zorv").c_str(), 1);
    EngineSession engine;
    if (!binary.empty())
        setenv("ZORV_TEST_ENGINE", binary.c_str(), 1);
    else
        unsetenv("ZORV_TEST_ENGINE");
    settle(engine);
    {
        std::ofstream other(dir + "other");
        other << "#!/bin/sh\nexit 0\n";
    }
    chmod((dir + "other").c_str(), 0755);
    ASSERT_EQ(std::rename((dir + "other").c_str(), (dir + "zorv").c_str()), 0);

    engine.send("setoption name Threads value 2");
    settle(engine);
    engine.send("position startpos");
    EXPECT_GE(timedSearch(engine, "go movetime 1500"), 1300);
    EXPECT_EQ(childrenOf(engine.processId()).size(), 1u);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(UciProcesses, NamedObjectsAreTheOwnersWhateverTheUmask) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no shared objects";
    const mode_t previous = umask(0277);
    EngineSession engine;
    umask(previous);
    engine.send("setoption name Threads value 2");
    settle(engine);
    std::string suffix = "_";
    suffix += std::to_string(testing_support::sharedIdOf(engine.processId()));
    int seen = 0;
    DIR* shm = opendir("/dev/shm");
    ASSERT_NE(shm, nullptr);
    while (dirent* entry = readdir(shm)) {
        const std::string name = entry->d_name;
        if (name.find("ZORV_") == std::string::npos) continue;
        const std::size_t at = name.find(suffix);
        if (at == std::string::npos) continue;
        const std::size_t end = at + suffix.size();
        if (end != name.size() && name[end] != '_') continue;
        struct stat info {};
        ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        seen++;
    }
    closedir(shm);
    EXPECT_GT(seen, 2000);  // the area, both tables, 2,048 semaphores
    engine.send("position startpos");
    engine.send("go depth 8");
    EXPECT_FALSE(engine.waitFor("bestmove").empty());
}

TEST(UciProcesses, AThreadsChangeKeepsTheTables) {
    // The same search again after the change is answered from the tables.
    const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    for (const auto& [from, to] : {std::pair{2, 1}, std::pair{1, 2}}) {
        EngineSession engine;
        engine.send("setoption name Threads value " + std::to_string(from));
        engine.send("position fen " + fen);
        engine.send("go depth 9");
        ASSERT_FALSE(engine.waitFor("bestmove", 60000).empty());
        const long long first = nodesOfLast(engine);
        engine.send("setoption name Threads value " + std::to_string(to));
        engine.send("position fen " + fen);
        engine.send("go depth 9");
        ASSERT_FALSE(engine.waitFor("bestmove", 60000).empty());
        const long long again = nodesOfLast(engine);
        EXPECT_GT(first, 10000) << from << " to " << to;
        EXPECT_LT(again * 10, first) << from << " to " << to << ": the tables were thrown away";
    }
}

// Option names have no case: "threads" in any case changes the processes
// of a session that runs one, as "Threads" does.
TEST(UciProcesses, ThreadsInAnyCaseChangesTheProcessCount) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: no child processes";
    EngineSession engine;  // at one process
    settle(engine);
    ASSERT_EQ(childrenOf(engine.processId()).size(), 0u);
    struct Case {
        const char* line;
        std::size_t children;
    } cases[] = {
        {"setoption name threads value 2", 1},
        {"setoption name THREADS value 1", 0},
        {"setoption name tHREADS value 2", 1},
    };
    for (const Case& c : cases) {
        engine.send(c.line);
        settle(engine);
        EXPECT_EQ(childrenOf(engine.processId()).size(), c.children) << c.line;
    }
}

TEST(UciProcesses, PinnedOnlyWhereTheCallerNarrowedTheProcessors) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: nothing to place";
    auto allowed = [](int pid) {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(pid, sizeof set, &set);
        return set;
    };
    cpu_set_t own = allowed(0);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (CPU_COUNT(&own) == online) {
        // All of the machine: the kernel places every process.
        EngineSession engine;
        engine.send("setoption name Threads value 2");
        settle(engine);
        std::vector<int> pids = childrenOf(engine.processId());
        pids.push_back(engine.processId());
        for (int pid : pids) {
            cpu_set_t set = allowed(pid);
            EXPECT_TRUE(CPU_EQUAL(&set, &own)) << pid;
        }
    }
    if (CPU_COUNT(&own) < 3) return;
    // Two processors of ours: one each with two processes; with three, none
    // is pinned (the set is narrowed, but not one processor per process)
    // and every process keeps both.
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; cpu++)
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &two);
            n++;
        }
    for (const int processes : {2, 3}) {
        SCOPED_TRACE(std::to_string(processes) + " processes on two processors");
        ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
        EngineSession engine;
        ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
        engine.send("setoption name Threads value " + std::to_string(processes));
        settle(engine);
        std::vector<int> pids = childrenOf(engine.processId());
        ASSERT_EQ(int(pids.size()), processes - 1);
        pids.push_back(engine.processId());
        const bool pinned = processes == 2;
        // A child pins itself once it has started up.
        cpu_set_t both;
        for (int attempt = 0; attempt < 200; attempt++) {
            CPU_ZERO(&both);
            bool placed = true;
            for (int pid : pids) {
                cpu_set_t set = allowed(pid);
                placed = placed && CPU_COUNT(&set) == (pinned ? 1 : 2);
                CPU_OR(&both, &both, &set);
            }
            if (placed && CPU_EQUAL(&both, &two)) break;
            usleep(10000);
        }
        for (int pid : pids) {
            cpu_set_t set = allowed(pid);
            if (pinned)
                EXPECT_EQ(CPU_COUNT(&set), 1) << pid;
            else
                EXPECT_TRUE(CPU_EQUAL(&set, &two)) << pid << " was pinned to " << CPU_COUNT(&set) << " processors";
        }
        EXPECT_TRUE(CPU_EQUAL(&both, &two));
    }
}
