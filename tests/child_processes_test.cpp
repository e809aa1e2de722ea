// Child processes and processor affinity: what a started program inherits,
// what a started copy of ourselves sees and becomes, ending and reaping, the
// bond of a child to its parent, the clean-up on termination signals, and
// the order processors are handed out in. Each test that changes
// process-wide state (affinity, priority, signal handlers, the process
// name) does it in a forked process, so the test binary keeps its own.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/affinity.h"
#include "platform/processes.h"
#include "platform/shared_memory.h"

namespace {

// ---------------------------------------------------------------------------
// The test binary as a started copy of itself

// What a copy started by startChildProcess saw, in a block the test made.
struct CopyReport {
    int seen;
    int argc;
    char argv0[64];
    char argv1[16];
    int sharedId, index;
    char nameBefore[16], nameAfter[16];
    int becomeChildAnswer, parent, nice, deathSignal;
};
constexpr int CopySlots = 8;

// No number after the id: an engine that another test starts meanwhile would
// take the name for one of its own kind and sweep it away.
std::string copyReportName(int sharedId) {
    return "ZORV_TEST_COPY_" + std::to_string(sharedId) + "_T";
}

std::string readFirstLine(const char* path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

void copyText(char* to, std::size_t capacity, const std::string& text) {
    std::snprintf(to, capacity, "%s", text.c_str());
}

// A copy runs /proc/self/exe, this test binary, as "<name> child <id> <index>":
// it answers here, before any test could start in it, and leaves.
bool answerAsStartedCopy() {
    std::ifstream file("/proc/self/cmdline");
    std::vector<std::string> args;
    for (std::string arg; std::getline(file, arg, '\0');) args.push_back(arg);
    if (args.size() < 2 || args[1] != "child") return false;
    const int sharedId = args.size() > 2 ? std::atoi(args[2].c_str()) : 0;
    const int index = args.size() > 3 ? std::atoi(args[3].c_str()) : -1;
    if (index < 0 || index >= CopySlots) _exit(2);
    auto* reports = static_cast<CopyReport*>(platform::openSharedBlock(
        copyReportName(sharedId).c_str(), sizeof(CopyReport) * CopySlots));
    if (!reports) _exit(3);
    CopyReport& r = reports[index];
    r.argc = int(args.size());
    copyText(r.argv0, sizeof r.argv0, args[0]);
    copyText(r.argv1, sizeof r.argv1, args[1]);
    r.sharedId = sharedId;
    r.index = index;
    copyText(r.nameBefore, sizeof r.nameBefore, readFirstLine("/proc/self/comm"));
    r.becomeChildAnswer = platform::becomeChild();
    r.parent = int(getppid());
    copyText(r.nameAfter, sizeof r.nameAfter, readFirstLine("/proc/self/comm"));
    errno = 0;
    r.nice = getpriority(PRIO_PROCESS, 0);
    prctl(PR_GET_PDEATHSIG, &r.deathSignal);
    r.seen = 1;
    _exit(0);
}

[[maybe_unused]] const bool startedAsCopy = answerAsStartedCopy();

// The exit code, or 128 + the signal that ended it (as a shell reports it),
// or -1 when the pid could not be waited for.
int waitForExit(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Polls until the condition holds; the bound only keeps a broken build from
// hanging the suite, it is far beyond what any machine needs.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; i++) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

std::string readAll(int fd) {
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, std::size_t(n));
    }
}

// Runs body in a forked process and returns the failures it noted (empty
// when it passed), so that the checks can change what belongs to the whole
// process without touching the test binary.
std::string inForkedProcess(const std::function<void(std::string& failures)>& body) {
    int report[2];
    if (pipe(report) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(report[0]);
        std::string failures;
        body(failures);
        if (!failures.empty() && write(report[1], failures.data(), failures.size()) < 0) _exit(2);
        _exit(0);
    }
    close(report[1]);
    std::string failures = readAll(report[0]);
    close(report[0]);
    const int code = waitForExit(pid);
    if (code != 0) failures += "forked process ended with " + std::to_string(code);
    return failures;
}

void note(std::string& failures, bool holds, const std::string& what) {
    if (!holds) failures += what + "\n";
}

int spawnShell(const std::string& script) {
    const char* const argv[] = {"sh", "-c", script.c_str(), nullptr};
    return platform::spawnProcess("/bin/sh", argv);
}

// ---------------------------------------------------------------------------
// Starting programs

// Around each spawn the test's standard input is a pipe with a line in it
// (closed for writing) and its output and error go to a capture pipe. None of
// these pipes is close-on-exec, so a child that inherits anything of ours
// reads the line, writes into the capture or sees the descriptor.
TEST(ChildProcesses, StartedProgramSeesOnlyNullStreams) {
    const std::string noInheritedDescriptors =
        "n=3; while [ $n -lt 1024 ]; do [ -e /proc/$$/fd/$n ] && exit 5; n=$((n+1)); done; exit 0";
    const struct {
        const char* name;
        std::string script;
        int exitCode;
    } cases[] = {
        {"output and error go nowhere, input is at its end",
         "echo out; echo err >&2; read x && exit 4; exit 3", 3},
        {"all three streams are /dev/null",
         "for n in 0 1 2; do [ \"$(readlink /proc/$$/fd/$n)\" = /dev/null ] || exit 1$n; done; exit 0", 0},
        {"no other descriptor is inherited", noInheritedDescriptors, 0},
        {"the exit code arrives", "exit 77", 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fflush(stdout);
        std::fflush(stderr);
        const int saved[3] = {dup(0), dup(1), dup(2)};
        int input[2], capture[2];
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(pipe(capture), 0);
        ASSERT_EQ(write(input[1], "leak\n", 5), 5);
        close(input[1]);
        dup2(input[0], 0);
        dup2(capture[1], 1);
        dup2(capture[1], 2);

        const int pid = spawnShell(c.script);
        const int code = pid > 0 ? waitForExit(pid) : -1;

        for (int fd = 0; fd < 3; fd++) {
            dup2(saved[fd], fd);
            close(saved[fd]);
        }
        close(input[0]);
        close(capture[1]);
        const std::string leaked = readAll(capture[0]);
        close(capture[0]);

        EXPECT_GT(pid, 0);
        EXPECT_EQ(code, c.exitCode);
        EXPECT_EQ(leaked, "");
    }
}

TEST(ChildProcesses, FailureToStartIsANegatedErrno) {
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {"/nonexistent/zorv", ENOENT},
        {"/etc/passwd", EACCES},  // a file without execute permission
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const char* const argv[] = {"zorv", nullptr};
        EXPECT_EQ(platform::spawnProcess(c.path, argv), -c.error);
    }
}

TEST(ChildProcesses, OwnExecutableAndProcessIds) {
    const char* path = platform::ownExecutablePath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path[0], '/');
    struct stat ours = {}, named = {};
    ASSERT_EQ(stat("/proc/self/exe", &ours), 0);
    ASSERT_EQ(stat(path, &named), 0);
    EXPECT_EQ(ours.st_dev, named.st_dev);
    EXPECT_EQ(ours.st_ino, named.st_ino);
    // Read once: the same buffer every time.
    EXPECT_EQ(platform::ownExecutablePath(), path);

    EXPECT_EQ(platform::ownProcessId(), int(getpid()));
    EXPECT_EQ(platform::parentProcessId(), int(getppid()));
}

// The program name given, our parent's process name taken: ps and
// "pgrep -x" show a copy as what its parent is called, not as "exe".
TEST(ChildProcesses, StartedCopySeesItsProgramNameAndTakesItsParentsProcessName) {
    const struct {
        const char* programName;
        const char* argv0;
    } cases[] = {
        {"zorv", "zorv"},
        {"/opt/engines/zorv-dev", "/opt/engines/zorv-dev"},
        {"./zorv", "./zorv"},
        {nullptr, "zorv"},
        {"", "zorv"},
    };
    static_assert(std::size(cases) < CopySlots);
    const int sharedId = int(getpid());
    const std::string blockName = copyReportName(sharedId);
    auto* reports = static_cast<CopyReport*>(
        platform::createSharedBlock(blockName.c_str(), sizeof(CopyReport) * CopySlots));
    ASSERT_NE(reports, nullptr) << platform::lastSharedError();
    const std::string ownName = readFirstLine("/proc/self/comm");
    const int ownNice = getpriority(PRIO_PROCESS, 0);
    for (int i = 0; i < int(std::size(cases)); i++) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.programName ? "\"" + std::string(c.programName) + '"' : "null");
        const int index = i + 1;
        const int pid = platform::startChildProcess(c.programName, sharedId, index);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(waitForExit(pid), 0);
        const CopyReport& r = reports[index];
        ASSERT_EQ(r.seen, 1) << "the copy did not report";
        EXPECT_EQ(r.argc, 4);
        EXPECT_STREQ(r.argv0, c.argv0);
        EXPECT_STREQ(r.argv1, "child");
        EXPECT_EQ(r.sharedId, sharedId);
        EXPECT_EQ(r.index, index);
        EXPECT_STREQ(r.nameBefore, "exe");
        EXPECT_STREQ(r.nameAfter, ownName.c_str());
        EXPECT_EQ(r.becomeChildAnswer, int(getpid()));
        EXPECT_EQ(r.parent, int(getpid()));
        EXPECT_EQ(r.nice, ownNice) << "a copy starts at its parent's priority";
        EXPECT_EQ(r.deathSignal, SIGKILL);
    }
    platform::unmapSharedBlock(reports, sizeof(CopyReport) * CopySlots);
    platform::removeSharedName(blockName.c_str());
}

// ---------------------------------------------------------------------------
// Ending and reaping

TEST(ChildProcesses, EndChildProcessKillsAndReaps) {
    // exec, so that the pid is the sleeping program itself and nothing outlives it.
    const int pid = spawnShell("exec sleep 100");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(platform::childProcessAlive(pid));
    platform::endChildProcess(pid);
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(platform::childProcessAlive(pid));
    // Ending it again is harmless.
    platform::endChildProcess(pid);
}

TEST(ChildProcesses, AliveTurnsFalseOnceTheChildHasExitedAndReapsIt) {
    const int pid = spawnShell("exit 0");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(eventually([&] { return !platform::childProcessAlive(pid); }));
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Pids that are not a single child of ours must touch nothing: 0 and -1 name
// whole groups to kill and waitpid, our parent is not ours to end. An exited,
// unreaped child stands by: anything that waited for "any child" would reap
// it. In a process group of its own, so a broken kill(0) stays contained.
TEST(ChildProcesses, PidsThatAreNotOurChildrenAreLeftAlone) {
    const std::string failures = inForkedProcess([](std::string& problems) {
        setpgid(0, 0);
        const int pid = spawnShell("exit 9");
        note(problems, pid > 0, "spawn failed");
        if (pid <= 0) return;
        siginfo_t info = {};
        note(problems, waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) == 0, "waitid failed");
        for (int other : {0, -1, int(getppid())}) {
            platform::endChildProcess(other);
            note(problems, !platform::childProcessAlive(other),
                 "childProcessAlive(" + std::to_string(other) + ") is true");
        }
        note(problems, waitForExit(pid) == 9, "the exited child was reaped or lost its exit code");
    });
    EXPECT_EQ(failures, "");
}

// ---------------------------------------------------------------------------
// The child's side

TEST(ChildProcesses, BecomeChildReportsTheRealParentAndSetsTheBond) {
    {
        const std::string failures = inForkedProcess([&](std::string& problems) {
            setpriority(PRIO_PROCESS, 0, 0);
            const int parent = platform::becomeChild();
            note(problems, parent == int(getppid()), "becomeChild answered " + std::to_string(parent));
            // The start at the ordinary priority, the work at the lowest.
            errno = 0;
            int nice = getpriority(PRIO_PROCESS, 0);
            note(problems, errno == 0 && nice == 0, "nice after becomeChild is " + std::to_string(nice));
            platform::lowerOwnPriority();
            errno = 0;
            nice = getpriority(PRIO_PROCESS, 0);
            note(problems, errno == 0 && nice == 19, "nice after lowerOwnPriority is " + std::to_string(nice));
            int deathSignal = 0;
            prctl(PR_GET_PDEATHSIG, &deathSignal);
            note(problems, deathSignal == SIGKILL, "death signal is " + std::to_string(deathSignal));
        });
        EXPECT_EQ(failures, "");
    }
}

// A parent of any name, the longest the kernel keeps included; the child
// starts under another name, as a copy does under "exe".
TEST(ChildProcesses, BecomeChildTakesTheParentsNameAndReportsTheParent) {
    for (const char* parentName : {"zorv", "abcdefghijklmno", "zorv 2.1-dev"}) {
        SCOPED_TRACE(parentName);
        const std::string failures = inForkedProcess([&](std::string& problems) {
            prctl(PR_SET_NAME, parentName);
            const pid_t parent = getpid();
            const pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_NAME, "other");
                const int answer = platform::becomeChild();
                if (answer != int(parent)) _exit(10);
                if (readFirstLine("/proc/self/comm") != parentName) _exit(11);
                int deathSignal = 0;
                prctl(PR_GET_PDEATHSIG, &deathSignal);
                _exit(deathSignal == SIGKILL ? 0 : 13);
            }
            note(problems, child > 0, "fork failed");
            if (child > 0) {
                const int code = waitForExit(int(child));
                note(problems, code == 0, "the child failed with " + std::to_string(code));
            }
        });
        EXPECT_EQ(failures, "");
    }
}

// Resets the subreaper mark when the test ends, however it ends.
struct Subreaper {
    bool set = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// A, a child of the test, starts B, which binds itself to A and then sleeps
// until killed. When A exits, the kernel must kill B. The test is made a
// subreaper, so that the orphaned B becomes its child and its end can be
// waited for and told apart from an exit of its own.
TEST(ChildProcesses, ChildDiesWithItsParent) {
    Subreaper subreaper;
    ASSERT_TRUE(subreaper.set);
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t a = fork();
    ASSERT_GE(a, 0);
    if (a == 0) {
        close(ready[0]);
        close(hold[1]);
        const pid_t self = getpid();
        if (fork() == 0) {
            close(hold[0]);
            const bool bound = platform::becomeChild() == int(self);
            const int message = bound ? int(getpid()) : -1;
            if (write(ready[1], &message, sizeof message) != sizeof message || !bound) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char byte;
        // Stays until the test lets go, so that B binds itself to a live parent.
        while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    int b = -1;
    const bool heard = read(ready[0], &b, sizeof b) == sizeof b;
    close(ready[0]);
    close(hold[1]);  // A ends now
    EXPECT_EQ(waitForExit(a), 0);
    ASSERT_TRUE(heard && b > 0) << "B could not bind itself to A";

    int status = 0;
    const bool ended = eventually([&] { return waitpid(b, &status, WNOHANG) == b; });
    if (!ended) {
        kill(b, SIGKILL);
        waitpid(b, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "B outlived its parent";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// ---------------------------------------------------------------------------
// Clean-up at the end of the parent

int cleanupReport = -1;

void reportCleanup() {
    if (write(cleanupReport, "c", 1) != 1) _exit(3);
}

TEST(ChildProcesses, TerminationSignalsRunTheCleanupAndKeepTheirMeaning) {
    constexpr int Survived = 7;
    const struct {
        int signal;
        bool ignoredAtStart;
    } cases[] = {
        {SIGTERM, false},
        {SIGINT, false},
        {SIGHUP, false},
        {SIGHUP, true},
        {SIGINT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignoredAtStart ? ", ignored at start" : ""));
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(report[0]);
            cleanupReport = report[1];
            if (c.ignoredAtStart) signal(c.signal, SIG_IGN);
            platform::onTerminationSignals(reportCleanup);
            raise(c.signal);
            _exit(Survived);
        }
        close(report[1]);
        const std::string reported = readAll(report[0]);
        close(report[0]);
        const int code = waitForExit(pid);
        if (c.ignoredAtStart) {
            EXPECT_EQ(code, Survived);
            EXPECT_EQ(reported, "");
        } else {
            EXPECT_EQ(code, 128 + c.signal);
            EXPECT_EQ(reported, "c");
        }
    }
}

TEST(ChildProcesses, NormalExitRunsTheCleanup) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(report[0]);
        cleanupReport = report[1];
        platform::atNormalExit(reportCleanup);
        std::exit(5);
    }
    close(report[1]);
    const std::string reported = readAll(report[0]);
    close(report[0]);
    EXPECT_EQ(waitForExit(pid), 5);
    EXPECT_EQ(reported, "c");
}

// ---------------------------------------------------------------------------
// Affinity

std::vector<int> processorsIn(const cpu_set_t& set) {
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
    return processors;
}

std::vector<int> currentProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
    return processorsIn(set);
}

std::vector<int> recordedOrder() {
    std::vector<int> order;
    for (int slot = 0; slot < platform::allowedProcessorCount(); slot++)
        order.push_back(platform::processorInSlot(slot));
    return order;
}

std::string toText(const std::vector<int>& processors) {
    std::string text;
    for (int p : processors) {
        if (!text.empty()) text += ',';
        text += std::to_string(p);
    }
    return '{' + text + '}';
}

TEST(Affinity, OrderingPutsOneProcessorOfEachCoreFirst) {
    struct File {
        int processor;
        const char* siblings;
    };
    const struct {
        const char* name;
        const char* fileName;
        std::vector<File> files;
        std::vector<int> allowed;
        std::vector<int> order;
    } cases[] = {
        {"no siblings", "core_cpus_list", {{0, "0\n"}, {1, "1\n"}, {2, "2\n"}}, {0, 1, 2}, {0, 1, 2}},
        {"siblings numbered apart",
         "core_cpus_list",
         {{0, "0,2\n"}, {1, "1,3\n"}, {2, "0,2\n"}, {3, "1,3\n"}},
         {0, 1, 2, 3},
         {0, 1, 2, 3}},
        {"siblings numbered together",
         "core_cpus_list",
         {{0, "0-1\n"}, {1, "0-1\n"}, {2, "2-3\n"}, {3, "2-3\n"}},
         {0, 1, 2, 3},
         {0, 2, 1, 3}},
        {"only the older file name",
         "thread_siblings_list",
         {{0, "0-1\n"}, {1, "0-1\n"}, {2, "2-3\n"}, {3, "2-3\n"}},
         {0, 1, 2, 3},
         {0, 2, 1, 3}},
        {"four threads a core, in rounds",
         "core_cpus_list",
         {{0, "0-3\n"}, {1, "0-3\n"}, {2, "0-3\n"}, {3, "0-3\n"},
          {4, "4-7\n"}, {5, "4-7\n"}, {6, "4-7\n"}, {7, "4-7\n"}},
         {0, 1, 2, 3, 4, 5, 6, 7},
         {0, 4, 1, 5, 2, 6, 3, 7}},
        {"a mask that leaves out a sibling",
         "core_cpus_list",
         {{0, "0-1\n"}, {1, "0-1\n"}, {2, "2-3\n"}, {3, "2-3\n"}},
         {1, 2, 3},
         {1, 2, 3}},
        {"no topology files: the order given", "core_cpus_list", {}, {3, 1, 2}, {3, 1, 2}},
        {"some files missing: those are cores of their own",
         "core_cpus_list",
         {{0, "0-1\n"}, {1, "0-1\n"}},
         {0, 1, 2, 3},
         {0, 2, 3, 1}},
        {"an unreadable list counts as missing",
         "core_cpus_list",
         {{0, "0-1\n"}, {1, "zero\n"}, {2, "0-1\n"}},
         {0, 1, 2},
         {0, 1, 2}},
    };
    const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "zorv_topology";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root);
        for (const File& file : c.files) {
            const auto directory = root / ("cpu" + std::to_string(file.processor)) / "topology";
            std::filesystem::create_directories(directory);
            std::ofstream(directory / c.fileName) << file.siblings;
        }
        std::vector<int> order(c.allowed.size(), -1);
        platform::orderProcessors(c.allowed.data(), int(c.allowed.size()), root.c_str(), order.data());
        EXPECT_EQ(toText(order), toText(c.order));
    }
    std::filesystem::remove_all(root);
}

// The machine's own topology, told by the sibling list's text: siblings
// share the same list. Empty when the files are missing.
std::string siblingsOf(int processor) {
    for (const char* name : {"core_cpus_list", "thread_siblings_list"}) {
        std::ifstream file("/sys/devices/system/cpu/cpu" + std::to_string(processor) + "/topology/" + name);
        std::string text;
        if (std::getline(file, text)) return text;
    }
    return "";
}

TEST(Affinity, RecordedOrderHoldsEachAllowedProcessorOnceCoresFirst) {
    const std::string failures = inForkedProcess([](std::string& problems) {
        const std::vector<int> allowed = currentProcessors();
        platform::recordAllowedProcessors();
        const std::vector<int> order = recordedOrder();
        note(problems, platform::allowedProcessorCount() == int(allowed.size()), "count differs from the mask");
        note(problems, std::set<int>(order.begin(), order.end()) == std::set<int>(allowed.begin(), allowed.end()) &&
                           order.size() == allowed.size(),
             "order " + toText(order) + " is not the allowed set " + toText(allowed));

        // Along the order, each processor's round (how many of its core came
        // before it) never goes down, so the first round holds every core once.
        std::map<std::string, int> listedOfCore;
        int previousRound = 0;
        for (int processor : order) {
            std::string core = siblingsOf(processor);
            if (core.empty()) core = "alone " + std::to_string(processor);
            const int round = listedOfCore[core]++;
            note(problems, round >= previousRound,
                 "processor " + std::to_string(processor) + " comes after a sibling of an earlier core");
            previousRound = round;
        }
    });
    EXPECT_EQ(failures, "");
}

TEST(Affinity, PinningTakesExactlyTheSlotsProcessorAndRestoreGivesBackTheRecordedMask) {
    const std::string failures = inForkedProcess([](std::string& problems) {
        // Narrowed first, when there is room: the restore must give back what
        // was recorded, not every processor of the machine.
        std::vector<int> start = currentProcessors();
        if (start.size() > 1) {
            cpu_set_t narrower;
            CPU_ZERO(&narrower);
            for (std::size_t i = 1; i < start.size(); i++) CPU_SET(start[i], &narrower);
            note(problems, sched_setaffinity(0, sizeof narrower, &narrower) == 0, "could not narrow the mask");
            start = currentProcessors();
        }
        platform::recordAllowedProcessors();
        const std::vector<int> order = recordedOrder();
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        note(problems, sorted == start, "order " + toText(order) + " is not the narrowed mask " + toText(start));
        const int count = platform::allowedProcessorCount();
        // Two turns round, and one step back, for the slot taken modulo the count.
        for (int slot = -1; slot < 2 * count; slot++) {
            const int expected = order[std::size_t((slot + count) % count)];
            note(problems, platform::processorInSlot(slot) == expected, "slot " + std::to_string(slot) + " maps wrong");
            note(problems, platform::pinToProcessor(slot), "pinning slot " + std::to_string(slot) + " failed");
            note(problems, currentProcessors() == std::vector<int>{expected},
                 "slot " + std::to_string(slot) + " runs on " + toText(currentProcessors()));
        }
        note(problems, platform::restoreAllowedProcessors(), "restore failed");
        note(problems, currentProcessors() == start, "restored to " + toText(currentProcessors()));
    });
    EXPECT_EQ(failures, "");
}

}  // namespace
