// Named shared memory and semaphores between processes: forked children open
// what the test created, a taken name is never reused, a too-large block
// fails cleanly, the objects are the owner's only, and the clean-up of dead
// engines' objects spares every engine that holds its owner lock. Every name
// carries the test's pid and is removed again, whatever the outcome.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/named_semaphore.h"
#include "platform/shared_memory.h"

namespace {

// The field after the pid is no number: an engine started by another test
// meanwhile takes "ZORV_<KIND>_<id>" for its own kind of name and would sweep
// these away, their id having no owner block.
std::string uniqueName(const char* what) {
    return "ZORV_TEST_" + std::string(what) + "_" + std::to_string(getpid()) + "_T";
}

// Removes every name registered with it when the test ends, passed or failed.
// A deque, so that the names handed out stay where they are.
struct NameGuard {
    std::deque<std::string> blocks, semaphores;

    ~NameGuard() {
        for (const std::string& name : blocks) platform::removeSharedName(name.c_str());
        for (const std::string& name : semaphores) platform::removeSemaphoreName(name.c_str());
    }

    const char* block(std::string name) { return blocks.emplace_back(std::move(name)).c_str(); }
    const char* semaphore(std::string name) {
        return semaphores.emplace_back(std::move(name)).c_str();
    }
};

bool existsInShm(const std::string& file) {
    struct stat info {};
    return stat(("/dev/shm/" + file).c_str(), &info) == 0;
}

// Runs body in a forked child, which leaves with body's result without
// running any of the test binary's exit handlers.
template <class Body>
pid_t spawn(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

// The child's exit code, or -1 when it did not exit normally.
int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <class Body>
int inChild(Body body) {
    const pid_t pid = spawn(body);
    return pid < 0 ? -1 : reap(pid);
}

bool allZero(const void* block, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < bytes; ++i)
        if (p[i]) return false;
    return true;
}

// Not a whole number of pages: the end of the block must be usable too.
constexpr std::size_t BlockBytes = (std::size_t(1) << 20) + 40;

TEST(SharedObjects, BlockIsZeroedAndSharedWithAForkedChild) {
    NameGuard guard;
    const char* name = guard.block(uniqueName("BLOCK"));
    bool taken = true;
    auto* block =
        static_cast<std::uint64_t*>(platform::createSharedBlock(name, BlockBytes, &taken));
    ASSERT_NE(block, nullptr) << platform::lastSharedError();
    EXPECT_FALSE(taken);
    EXPECT_TRUE(allZero(block, BlockBytes));

    const std::size_t last = BlockBytes / 8 - 1;
    block[0] = 0x1122334455667788u;
    block[last] = 0x0102030405060708u;
    // The child maps the block on its own, by name, and answers in other words.
    const int childResult = inChild([&] {
        auto* mine = static_cast<std::uint64_t*>(platform::openSharedBlock(name, BlockBytes));
        if (!mine) return 2;
        if (mine[0] != 0x1122334455667788u || mine[last] != 0x0102030405060708u) return 3;
        mine[1] = 0xCAFE;
        mine[last - 1] = 0xBEEF;
        platform::unmapSharedBlock(mine, BlockBytes);
        return 0;
    });
    EXPECT_EQ(childResult, 0);
    EXPECT_EQ(block[1], 0xCAFEu);
    EXPECT_EQ(block[last - 1], 0xBEEFu);

    platform::unmapSharedBlock(block, BlockBytes);
    platform::removeSharedName(name);
    EXPECT_FALSE(existsInShm(name));
    EXPECT_EQ(platform::openSharedBlock(name, BlockBytes), nullptr);
    EXPECT_NE(std::strstr(platform::lastSharedError(), "shm_open"), nullptr)
        << platform::lastSharedError();
    platform::removeSharedName(name);  // a missing name is no error
}

off_t sizeInShm(const std::string& file) {
    struct stat info {};
    return stat(("/dev/shm/" + file).c_str(), &info) == 0 ? info.st_size : -1;
}

// The name may be another engine's: creating it again must neither resize,
// clear nor reuse it. Only removing it first (our own) frees the name.
TEST(SharedObjects, CreatingATakenNameFailsAndLeavesTheBlockAlone) {
    NameGuard guard;
    const char* name = guard.block(uniqueName("AGAIN"));
    constexpr std::size_t Small = 65536, Large = 3 * 65536;
    auto* existing = static_cast<unsigned char*>(platform::createSharedBlock(name, Small));
    ASSERT_NE(existing, nullptr) << platform::lastSharedError();
    std::memset(existing, 0xAB, Small);

    for (std::size_t bytes : {Large, Small}) {
        SCOPED_TRACE(bytes);
        bool taken = false;
        EXPECT_EQ(platform::createSharedBlock(name, bytes, &taken), nullptr);
        EXPECT_TRUE(taken);
        EXPECT_NE(std::strstr(platform::lastSharedError(), name), nullptr)
            << platform::lastSharedError();
        EXPECT_NE(std::strstr(platform::lastSharedError(), "exists"), nullptr)
            << platform::lastSharedError();
        // Without the flag the call fails just the same.
        EXPECT_EQ(platform::createSharedBlock(name, bytes), nullptr);
    }
    EXPECT_EQ(sizeInShm(name), off_t(Small));
    auto* reopened = static_cast<unsigned char*>(platform::openSharedBlock(name, Small));
    ASSERT_NE(reopened, nullptr) << platform::lastSharedError();
    EXPECT_EQ(reopened[0], 0xAB);
    EXPECT_EQ(reopened[Small - 1], 0xAB);
    // Still the one block: not a new one under the old name.
    existing[7] = 7;
    EXPECT_EQ(reopened[7], 7);
    platform::unmapSharedBlock(reopened, Small);
    platform::unmapSharedBlock(existing, Small);

    platform::removeSharedName(name);
    bool taken = true;
    void* fresh = platform::createSharedBlock(name, Large, &taken);
    ASSERT_NE(fresh, nullptr) << platform::lastSharedError();
    EXPECT_FALSE(taken);
    EXPECT_TRUE(allZero(fresh, Large));
    EXPECT_EQ(sizeInShm(name), off_t(Large));
    platform::unmapSharedBlock(fresh, Large);
}

TEST(SharedObjects, UnusableRequestsFailWithoutLeavingANameBehind) {
    NameGuard guard;
    const std::string existing = guard.block(uniqueName("SMALL"));
    void* block = platform::createSharedBlock(existing.c_str(), 4096);
    ASSERT_NE(block, nullptr) << platform::lastSharedError();
    platform::unmapSharedBlock(block, 4096);

    const std::string missing = guard.block(uniqueName("MISSING"));
    const std::string empty = guard.block(uniqueName("EMPTY"));
    const std::string longest(300, 'Z');
    const struct {
        const char* what;
        bool create;
        std::string name;
        std::size_t bytes;
    } cases[] = {
        {"open a missing name", false, missing, 4096},
        {"open beyond the object's end", false, existing, 8192},
        {"open with no size", false, existing, 0},
        {"create with no size", true, empty, 0},
        {"create a name with a slash", true, "ZORV_TEST/X", 4096},
        {"create an empty name", true, "", 4096},
        {"create a name too long for a file", true, longest, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only an existing name counts as taken, not any failure.
        bool taken = true;
        void* result = c.create ? platform::createSharedBlock(c.name.c_str(), c.bytes, &taken)
                                : platform::openSharedBlock(c.name.c_str(), c.bytes);
        EXPECT_EQ(result, nullptr);
        EXPECT_STRNE(platform::lastSharedError(), "");
        if (c.create) {
            EXPECT_FALSE(taken);
        }
        if (c.create && !c.name.empty() && c.name.size() < 200 &&
            c.name.find('/') == std::string::npos) {
            EXPECT_FALSE(existsInShm(c.name));
        }
    }
    EXPECT_FALSE(existsInShm(missing));
    EXPECT_TRUE(existsInShm(existing));
}

TEST(SharedObjects, BlockBeyondTheShmCapacityFailsCleanly) {
    struct statvfs fs {};
    ASSERT_EQ(statvfs("/dev/shm", &fs), 0);
    if (fs.f_blocks == 0) GTEST_SKIP() << "/dev/shm has no size limit";
    // Beyond the whole size rather than the free space: tmpfs refuses that
    // at once, while a request between free and total would first fill
    // the free space, up to all of the memory, before failing.
    const std::uint64_t total = std::uint64_t(fs.f_blocks) * fs.f_frsize;
    const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    const std::uint64_t request = std::max(total, free) + (std::uint64_t(1) << 30);
    if (request > SIZE_MAX / 2) GTEST_SKIP() << "too large for this address space";

    NameGuard guard;
    const char* name = guard.block(uniqueName("HUGE"));
    bool taken = true;
    EXPECT_EQ(platform::createSharedBlock(name, std::size_t(request), &taken), nullptr);
    EXPECT_FALSE(taken);
    EXPECT_NE(std::strstr(platform::lastSharedError(), "posix_fallocate"), nullptr)
        << platform::lastSharedError();
    EXPECT_FALSE(existsInShm(name));
}

TEST(SharedObjects, CreatedObjectsAreTheOwnersOnly) {
    NameGuard guard;
    const char* blockName = guard.block(uniqueName("MODE"));
    const char* semaphoreName = guard.semaphore(uniqueName("MODE"));
    // Permissions must not depend on a restrictive umask.
    const mode_t savedMask = umask(0);
    void* block = platform::createSharedBlock(blockName, 4096);
    platform::Semaphore semaphore = platform::createSemaphore(semaphoreName);
    umask(savedMask);
    ASSERT_NE(block, nullptr) << platform::lastSharedError();
    ASSERT_TRUE(semaphore) << platform::lastSemaphoreError();

    for (const std::string& file : {std::string(blockName), "sem." + std::string(semaphoreName)}) {
        SCOPED_TRACE(file);
        struct stat info {};
        ASSERT_EQ(stat(("/dev/shm/" + file).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
        EXPECT_EQ(info.st_uid, geteuid());
    }
    platform::unmapSharedBlock(block, 4096);
    platform::closeSemaphore(semaphore);
    EXPECT_FALSE(semaphore);
}

TEST(SharedObjects, OwningWrappersRemoveOnlyTheNamesTheyCreated) {
    NameGuard guard;
    const char* blockName = guard.block(uniqueName("OWNED"));
    const char* semaphoreName = guard.semaphore(uniqueName("OWNED"));
    {
        platform::SharedBlock created;
        platform::NamedSemaphore createdSemaphore;
        ASSERT_TRUE(created.create(blockName, 4096)) << platform::lastSharedError();
        ASSERT_TRUE(createdSemaphore.create(semaphoreName)) << platform::lastSemaphoreError();
        EXPECT_TRUE(allZero(created.get(), created.size()));
        {
            platform::SharedBlock opened;
            platform::NamedSemaphore openedSemaphore;
            ASSERT_TRUE(opened.open(blockName, 4096));
            ASSERT_TRUE(openedSemaphore.open(semaphoreName));
        }
        EXPECT_TRUE(existsInShm(blockName));
        EXPECT_TRUE(existsInShm("sem." + std::string(semaphoreName)));
    }
    EXPECT_FALSE(existsInShm(blockName));
    EXPECT_FALSE(existsInShm("sem." + std::string(semaphoreName)));
}

TEST(SharedObjects, SemaphoreStartsAtZeroAndCountsPosts) {
    NameGuard guard;
    const char* name = guard.semaphore(uniqueName("COUNT"));
    // A leftover with a count: the new one must still start at 0.
    platform::Semaphore leftover = platform::createSemaphore(name);
    ASSERT_TRUE(leftover) << platform::lastSemaphoreError();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(platform::postSemaphore(leftover));
    platform::closeSemaphore(leftover);

    platform::Semaphore semaphore = platform::createSemaphore(name);
    ASSERT_TRUE(semaphore) << platform::lastSemaphoreError();
    platform::Semaphore other = platform::openSemaphore(name);
    ASSERT_TRUE(other) << platform::lastSemaphoreError();
    for (int ms : {0, 1, 10}) EXPECT_FALSE(platform::waitSemaphoreFor(semaphore, ms)) << ms;

    // A post through one handle is seen through the other.
    ASSERT_TRUE(platform::postSemaphore(other));
    EXPECT_TRUE(platform::waitSemaphoreFor(semaphore, 0));
    EXPECT_FALSE(platform::waitSemaphoreFor(semaphore, 0));
    ASSERT_TRUE(platform::postSemaphore(semaphore));
    EXPECT_TRUE(platform::waitSemaphoreFor(other, 10));
    ASSERT_TRUE(platform::postSemaphore(semaphore));
    platform::waitSemaphore(semaphore);
    EXPECT_FALSE(platform::waitSemaphoreFor(semaphore, 0));

    // A restart after a dead peer: whatever was posted goes, and only that
    // (a second post on a count of 1 adds nothing: the semaphore is binary).
    ASSERT_TRUE(platform::postSemaphore(semaphore));
    ASSERT_TRUE(platform::postSemaphore(other));
    EXPECT_EQ(platform::drainSemaphore(semaphore), 1);
    EXPECT_EQ(platform::drainSemaphore(semaphore), 0);
    EXPECT_FALSE(platform::waitSemaphoreFor(other, 1));
    ASSERT_TRUE(platform::postSemaphore(other));
    EXPECT_TRUE(platform::waitSemaphoreFor(semaphore, 0));

    platform::closeSemaphore(other);
    platform::closeSemaphore(semaphore);
    EXPECT_FALSE(platform::openSemaphore(uniqueName("NEVER_MADE").c_str()));
    EXPECT_STRNE(platform::lastSemaphoreError(), "");
    // Null handles, as left by a failed open, are refused rather than used.
    platform::Semaphore none;
    EXPECT_FALSE(platform::postSemaphore(none));
    EXPECT_FALSE(platform::waitSemaphoreFor(none, 0));
    EXPECT_EQ(platform::drainSemaphore(none), 0);
}

TEST(SharedObjects, PostFromTheParentReleasesAWaitingChild) {
    NameGuard guard;
    const char* goName = guard.semaphore(uniqueName("GO"));
    const char* readyName = guard.semaphore(uniqueName("READY"));
    const char* flagName = guard.block(uniqueName("FLAG"));
    platform::NamedSemaphore go, ready;
    platform::SharedBlock flagBlock;
    ASSERT_TRUE(go.create(goName)) << platform::lastSemaphoreError();
    ASSERT_TRUE(ready.create(readyName)) << platform::lastSemaphoreError();
    ASSERT_TRUE(flagBlock.create(flagName, 4096)) << platform::lastSharedError();
    volatile int* flag = static_cast<volatile int*>(flagBlock.get());

    const pid_t child = spawn([&] {
        platform::Semaphore myGo = platform::openSemaphore(goName);
        platform::Semaphore myReady = platform::openSemaphore(readyName);
        auto* myFlag = static_cast<volatile int*>(platform::openSharedBlock(flagName, 4096));
        if (!myGo || !myReady || !myFlag) return 2;
        platform::postSemaphore(myReady);
        platform::waitSemaphore(myGo);
        *myFlag = 1;
        return 0;
    });
    ASSERT_GT(child, 0);
    // The guard only keeps a broken child from hanging the suite.
    const bool childReady = platform::waitSemaphoreFor(ready.get(), 60000);
    EXPECT_TRUE(childReady);
    EXPECT_EQ(*flag, 0);  // still held by the semaphore
    platform::postSemaphore(go.get());
    EXPECT_EQ(reap(child), 0);
    EXPECT_EQ(*flag, 1);
}

// Whether an exclusive lock on the block is free to take: nobody, not even
// another descriptor of this process, holds one.
bool lockIsFree(const std::string& name) {
    const int fd = open(("/dev/shm/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// Our descriptors that are open on the file in /dev/shm.
std::vector<int> descriptorsOn(const std::string& file) {
    std::vector<int> found;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return found;
    const std::string target = "/dev/shm/" + file;
    while (const dirent* entry = readdir(dir)) {
        char link[512];
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n > 0 && std::string(link, std::size_t(n)) == target)
            found.push_back(std::atoi(entry->d_name));
    }
    closedir(dir);
    return found;
}

TEST(SharedObjects, OwnerLockIsHeldFromCreationUntilReleasedOrMovedToAnotherBlock) {
    NameGuard guard;
    const std::string first = guard.block(uniqueName("LOCK_A"));
    const std::string second = guard.block(uniqueName("LOCK_B"));
    const std::string third = guard.block(uniqueName("LOCK_C"));
    // In a process of its own: the lock is for the life of a process.
    const int result = inChild([&] {
        // The mapping shares the locked descriptor's open file: the lock goes
        // only once both are gone, so each block is unmapped at once.
        auto createLocked = [](const std::string& name, bool* taken = nullptr) {
            void* block = platform::createSharedBlock(name.c_str(), 4096, taken, true);
            platform::unmapSharedBlock(block, 4096);
            return block != nullptr;
        };
        if (!createLocked(first)) return 2;
        if (lockIsFree(first)) return 3;
        // One descriptor, not passed on to the programs we start.
        const std::vector<int> held = descriptorsOn(first);
        if (held.size() != 1 || !(fcntl(held[0], F_GETFD) & FD_CLOEXEC)) return 4;
        // A taken name gives no lock and leaves the one held alone.
        bool taken = false;
        if (createLocked(first, &taken) || !taken) return 5;
        if (lockIsFree(first) || descriptorsOn(first).size() != 1) return 6;
        if (!createLocked(second)) return 7;
        if (!lockIsFree(first) || lockIsFree(second) || !descriptorsOn(first).empty()) return 8;
        platform::releaseOwnerLock();
        if (!lockIsFree(second) || !descriptorsOn(second).empty()) return 9;
        platform::releaseOwnerLock();
        if (!createLocked(third)) return 10;
        return 0;  // ends holding it
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(lockIsFree(third)) << "the lock outlived its process";
    EXPECT_TRUE(lockIsFree(first));
    EXPECT_TRUE(lockIsFree(second));
}

// Sets the time the file in /dev/shm was last changed to secondsAgo before now.
bool changedAgo(const std::string& file, int secondsAgo) {
    timespec times[2] = {};
    if (clock_gettime(CLOCK_REALTIME, &times[0]) != 0) return false;
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    return utimensat(AT_FDCWD, ("/dev/shm/" + file).c_str(), times, 0) == 0;
}

// Far beyond the 2 s an owner block counts as being locked by a starting engine.
constexpr int LongAgo = 60;

// The files in /dev/shm of blocks and semaphores under prefix.
std::vector<std::string> filesUnder(const std::string& prefix) {
    std::vector<std::string> found;
    DIR* dir = opendir("/dev/shm");
    if (!dir) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (file.rfind(prefix, 0) == 0 || file.rfind("sem." + prefix, 0) == 0)
            found.push_back(file);
    }
    closedir(dir);
    return found;
}

// A stand-in for an engine: a forked process that creates its owner block,
// holds the lock on it, and then waits to be told to exit (which it does
// without letting go) or to be killed.
class StandInEngine {
public:
    explicit StandInEngine(const std::string& ownerName) {
        int ready[2], go[2];
        if (pipe(ready) != 0) return;
        if (pipe(go) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // A test that fails half-way leaves none behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(ready[0]);
            close(go[1]);
            const bool holding = platform::createSharedBlock(ownerName.c_str(), 4096, nullptr, true) != nullptr;
            const char answer = holding ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1 || !holding) _exit(1);
            char byte = 0;
            while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        char answer = 0;
        holding_ = pid_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    StandInEngine(const StandInEngine&) = delete;
    StandInEngine& operator=(const StandInEngine&) = delete;
    ~StandInEngine() {
        if (pid_ > 0) end(true);
        if (go_ >= 0) close(go_);
    }

    bool holding() const { return holding_; }
    int pid() const { return int(pid_); }

    // Its exit code, or -1 when a signal ended it.
    int end(bool byKill) {
        if (pid_ <= 0) return -2;
        if (byKill || write(go_, "x", 1) != 1) kill(pid_, SIGKILL);
        const int code = reap(pid_);
        pid_ = -1;
        return code;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool holding_ = false;
};

// Groups of an engine's objects under a prefix of this test's own, so that
// real engines' objects and other tests stay out of it. What keeps a group is
// its owner lock, or the young age of its owner block; the id is a pid or
// not, of a living process or not, and that changes nothing.
TEST(SharedObjects, SweepSparesLockHoldersWhateverTheirIdAndTakesTheirObjectsOnceTheyEnd) {
    const std::string prefix = "ZORV_TEST_SWEEP_" + std::to_string(getpid()) + "_";
    int deadPids[2] = {};
    for (int& pid : deadPids) {
        pid = int(spawn([] { return 0; }));
        ASSERT_GT(pid, 0);
        ASSERT_EQ(reap(pid_t(pid)), 0);
    }
    NameGuard guard;
    auto ownerOf = [&](int id) { return prefix + "SHARED_" + std::to_string(id); };

    const int killedId = deadPids[0], exitingId = int(getpid()), youngId = 2147483646;
    StandInEngine killedLater(guard.block(ownerOf(killedId)));
    StandInEngine exitingLater(guard.block(ownerOf(exitingId)));
    ASSERT_TRUE(killedLater.holding()) << "the stand-in could not take its lock";
    ASSERT_TRUE(exitingLater.holding()) << "the stand-in could not take its lock";

    enum class Owner { HeldByStandIn, Old, Young, None };
    const struct {
        const char* what;
        int id;
        Owner owner;
        bool keptWhileRunning, keptAfterTheEnd;
    } engines[] = {
        {"held, killed later, its id the pid of no process", killedId, Owner::HeldByStandIn,
         true, false},
        {"held, exits later, its id the pid of a live process", exitingId, Owner::HeldByStandIn,
         true, false},
        {"not held, its id the pid of a live process", exitingLater.pid(), Owner::Old, false,
         false},
        {"not held, its id the pid of no process", deadPids[1], Owner::Old, false, false},
        {"not held yet, its owner block empty and younger than 2 s", youngId, Owner::Young, true, true},
        {"no owner block at all", 2147483647, Owner::None, false, false},
    };
    std::set<int> ids;
    for (const auto& e : engines) ids.insert(e.id);
    ASSERT_EQ(ids.size(), std::size(engines)) << "two groups under one id";

    std::vector<std::vector<std::string>> files(std::size(engines));
    for (std::size_t i = 0; i < std::size(engines); i++) {
        const auto& e = engines[i];
        const std::string id = std::to_string(e.id);
        if (e.owner != Owner::None) files[i].push_back(ownerOf(e.id));
        if (e.owner == Owner::Old) {
            void* block = platform::createSharedBlock(guard.block(ownerOf(e.id)), 4096);
            ASSERT_NE(block, nullptr) << platform::lastSharedError();
            platform::unmapSharedBlock(block, 4096);
        } else if (e.owner == Owner::Young) {
            // As an engine leaves it between creating the name and locking it.
            std::string path = "/";
            path += guard.block(ownerOf(e.id));
            const int fd = shm_open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        for (const std::string& rest : {"HASH_" + id, "PV_HASH_" + id}) {
            void* block = platform::createSharedBlock(guard.block(prefix + rest), 4096);
            ASSERT_NE(block, nullptr) << platform::lastSharedError();
            platform::unmapSharedBlock(block, 4096);
            files[i].push_back(prefix + rest);
        }
        for (const std::string& rest : {"OPTEX_" + id + "_0_0", "OPTEX_" + id + "_7_2047"}) {
            platform::Semaphore s = platform::createSemaphore(guard.semaphore(prefix + rest));
            ASSERT_TRUE(s) << platform::lastSemaphoreError();
            platform::closeSemaphore(s);
            files[i].push_back("sem." + prefix + rest);
        }
        // Only the lock may keep the held ones and the old ones, not their age.
        if (e.owner == Owner::HeldByStandIn || e.owner == Owner::Old) {
            ASSERT_TRUE(changedAgo(ownerOf(e.id), LongAgo));
        }
    }
    auto sweepAndCheck = [&](const char* phase, bool afterTheEnd) {
        SCOPED_TRACE(phase);
        // Made young again right before, however slow the machine was until now.
        ASSERT_TRUE(changedAgo(ownerOf(youngId), 0));
        platform::removeStaleObjects(prefix.c_str(), "SHARED");
        for (std::size_t i = 0; i < std::size(engines); i++) {
            const bool kept =
                afterTheEnd ? engines[i].keptAfterTheEnd : engines[i].keptWhileRunning;
            for (const std::string& file : files[i])
                EXPECT_EQ(existsInShm(file), kept) << engines[i].what << ": " << file;
        }
    };
    sweepAndCheck("while the stand-ins run", false);
    EXPECT_EQ(killedLater.end(true), -1);
    EXPECT_EQ(exitingLater.end(false), 0);
    sweepAndCheck("after the stand-ins ended", true);

    // The young owner once it is old: the same sweep takes the rest.
    ASSERT_TRUE(changedAgo(ownerOf(youngId), LongAgo));
    platform::removeStaleObjects(prefix.c_str(), "SHARED");
    EXPECT_EQ(filesUnder(prefix), std::vector<std::string>{});
}

TEST(SharedObjects, SweepTakesOnlyNamesOfTheEnginesPattern) {
    // Not under "ZORV_": an engine started by another test meanwhile would
    // read "ZORV_TEST_NAMES_<pid>_4242" as its own pattern (kind TEST_NAMES,
    // an id without owner) and sweep it.
    const std::string prefix = "ZORVTEST_NAMES_" + std::to_string(getpid()) + "_";
    // d has no owner block, so all of its objects go; e has a young one, as
    // empty as an engine leaves it before it has taken its lock.
    const std::string d = "4242", e = "77";
    const struct {
        std::string rest;  // after the prefix
        bool semaphore;
        bool removed;
    } cases[] = {
        {"HASH_" + d, false, true},
        {"PV_HASH_" + d, false, true},
        {"OPTEX_" + d + "_3_17", true, true},
        {"OPTEX_" + d + "_0_0", true, true},
        {"A_B_C_" + d + "_1_2_3", false, true},  // any kind, any number of fields
        {"HASH_" + d + "_" + e, false, true},    // the id is the first number
        {"HASH_2147483647", false, true},
        // Kept by their owner block.
        {"SHARED_" + e, false, false},
        {"HASH_" + e + "_" + d, false, false},
        {"OPTEX_" + e + "_1_2047", true, false},
        // Not the engine's names.
        {"HASH_" + d + "x", false, false},
        {"HASH_0" + d, false, false},
        {"HASH" + d, false, false},
        {"hash_" + d, false, false},
        {"_" + d, false, false},
        {d, false, false},
        {"HASH__" + d, false, false},
        {"HASH_" + d + "_", false, false},
        {"HASH_" + d + "__1", false, false},
        {"HASH_-" + d, false, false},
        {"HASH_0", false, false},
        {"HASH_2147483648", false, false},  // beyond what %d writes of an int
        {"HASH_99999999999", false, false},
        {"OPTEX_" + d + "_1_x", true, false},
        {"OPTEX_" + d + "_01_2", true, false},
    };
    NameGuard guard;
    for (const auto& c : cases) {
        const std::string name = prefix + c.rest;
        if (c.rest == "SHARED_" + e) {
            std::string path = "/";
            path += guard.block(name);
            const int fd = shm_open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
            ASSERT_GE(fd, 0) << name;
            close(fd);
        } else if (c.semaphore) {
            platform::Semaphore s = platform::createSemaphore(guard.semaphore(name));
            ASSERT_TRUE(s) << name << ": " << platform::lastSemaphoreError();
            platform::closeSemaphore(s);
        } else {
            void* block = platform::createSharedBlock(guard.block(name), 4096);
            ASSERT_NE(block, nullptr) << name << ": " << platform::lastSharedError();
            platform::unmapSharedBlock(block, 4096);
        }
    }
    // Names under another prefix are not ours to clean.
    const std::string otherPrefixName =
        "ZORVTEST_OTHER_" + std::to_string(getpid()) + "_HASH_" + d;
    void* other = platform::createSharedBlock(guard.block(otherPrefixName), 4096);
    ASSERT_NE(other, nullptr) << platform::lastSharedError();
    platform::unmapSharedBlock(other, 4096);
    auto file = [&](const auto& c) { return (c.semaphore ? "sem." : "") + prefix + c.rest; };

    // With no usable owner name every id would look dead: nothing goes.
    for (const char* kind : {static_cast<const char*>(nullptr), "", "shared", "SHARED_", "_SHARED",
                             "SHARED__X", "SHA RED", "SHARED_1"}) {
        SCOPED_TRACE(kind ? kind : "(null)");
        platform::removeStaleObjects(prefix.c_str(), kind);
        for (const auto& c : cases) EXPECT_TRUE(existsInShm(file(c))) << file(c);
    }

    ASSERT_TRUE(changedAgo(prefix + "SHARED_" + e, 0));
    platform::removeStaleObjects(prefix.c_str(), "SHARED");
    for (const auto& c : cases) EXPECT_EQ(existsInShm(file(c)), !c.removed) << file(c);
    EXPECT_TRUE(existsInShm(otherPrefixName));
}

TEST(SharedObjects, NewSharedIdsArePositiveAndDifferEvenAcrossForks) {
    std::set<int> drawn;
    for (int i = 0; i < 1000; i++) {
        const int id = platform::newSharedId();
        EXPECT_GT(id, 0);
        drawn.insert(id);
    }
    // Random 31-bit ids: even two repeats in a thousand are one chance in millions.
    EXPECT_GE(drawn.size(), 998u);

    // A generator whose state a fork copies would hand both children one id.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t children[2] = {};
    for (pid_t& child : children) {
        child = spawn([&] {
            const int id = platform::newSharedId();
            return write(report[1], &id, sizeof id) == sizeof id ? 0 : 1;
        });
        ASSERT_GT(child, 0);
    }
    close(report[1]);
    std::set<int> forked = {platform::newSharedId()};
    for (pid_t child : children) {
        int id = 0;
        EXPECT_EQ(read(report[0], &id, sizeof id), ssize_t(sizeof id));
        EXPECT_GT(id, 0);
        forked.insert(id);
        EXPECT_EQ(reap(child), 0);
    }
    close(report[0]);
    EXPECT_EQ(forked.size(), 3u);
}

}  // namespace
