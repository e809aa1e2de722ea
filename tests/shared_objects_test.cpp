// Named shared memory and semaphores between processes: forked children open
// what the test created, leftovers are replaced, a too-large block fails
// cleanly, the objects are the owner's only, and the clean-up of dead
// engines' objects spares live ones. Every name carries the test's pid and
// is removed again, whatever the outcome.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/named_semaphore.h"
#include "platform/shared_memory.h"

namespace {

std::string uniqueName(const char* what) {
    return "ZORV_TEST_" + std::string(what) + "_" + std::to_string(getpid());
}

// Removes every name registered with it when the test ends, passed or failed.
struct NameGuard {
    std::vector<std::string> blocks, semaphores;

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
    auto* block =
        static_cast<std::uint64_t*>(platform::createSharedBlock(name, BlockBytes));
    ASSERT_NE(block, nullptr) << platform::lastSharedError();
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

TEST(SharedObjects, CreatingAgainReplacesALeftover) {
    NameGuard guard;
    const char* name = guard.block(uniqueName("AGAIN"));
    constexpr std::size_t Small = 65536, Large = 3 * 65536;
    // A dead engine's block under the same name: non-zero and smaller.
    void* old = platform::createSharedBlock(name, Small);
    ASSERT_NE(old, nullptr) << platform::lastSharedError();
    std::memset(old, 0xAB, Small);
    platform::unmapSharedBlock(old, Small);

    void* fresh = platform::createSharedBlock(name, Large);
    ASSERT_NE(fresh, nullptr) << platform::lastSharedError();
    EXPECT_TRUE(allZero(fresh, Large));
    void* reopened = platform::openSharedBlock(name, Large);
    ASSERT_NE(reopened, nullptr) << platform::lastSharedError();
    static_cast<unsigned char*>(fresh)[Large - 1] = 7;
    EXPECT_EQ(static_cast<unsigned char*>(reopened)[Large - 1], 7);
    platform::unmapSharedBlock(reopened, Large);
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
        void* result = c.create ? platform::createSharedBlock(c.name.c_str(), c.bytes)
                                : platform::openSharedBlock(c.name.c_str(), c.bytes);
        EXPECT_EQ(result, nullptr);
        EXPECT_STRNE(platform::lastSharedError(), "");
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
    EXPECT_EQ(platform::createSharedBlock(name, std::size_t(request)), nullptr);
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

    // A restart after a dead peer: whatever was posted goes, and only that.
    ASSERT_TRUE(platform::postSemaphore(semaphore));
    ASSERT_TRUE(platform::postSemaphore(other));
    EXPECT_EQ(platform::drainSemaphore(semaphore), 2);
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

TEST(SharedObjects, StaleObjectsOfDeadEnginesAreRemovedAndLiveOnesKept) {
    const pid_t dead = spawn([] { return 0; });
    ASSERT_GT(dead, 0);
    ASSERT_EQ(reap(dead), 0);
    const int live = int(getppid()), own = int(getpid());
    ASSERT_FALSE(platform::processExists(int(dead)));
    for (int pid : {live, own}) EXPECT_TRUE(platform::processExists(pid)) << pid;
    for (int pid : {0, -1}) EXPECT_FALSE(platform::processExists(pid)) << pid;

    // A prefix of this test's own keeps real engines' objects and other tests out of it.
    const std::string prefix = "ZORVT" + std::to_string(own) + "_";
    const std::string d = std::to_string(dead), l = std::to_string(live),
                      o = std::to_string(own);
    const struct {
        std::string rest;  // after the prefix
        bool semaphore;
        bool removed;
    } cases[] = {
        {"SHARED_" + d, false, true},
        {"HASH_" + d, false, true},
        {"PV_HASH_" + d, false, true},
        {"OPTEX_" + d + "_3_17", true, true},
        {"OPTEX_" + d + "_0_0", true, true},
        {"SHARED_" + l, false, false},
        {"PV_HASH_" + l, false, false},
        {"OPTEX_" + l + "_1_2047", true, false},
        // Our own pid's leftovers, though that process is alive.
        {"HASH_" + o, false, true},
        {"OPTEX_" + o + "_0_5", true, true},
        // Not the engine's names, whoever's pid is in them.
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
        {"HASH_" + l + "_" + d, false, false},  // the pid is the first number
        {"HASH_99999999999", false, false},
        {"OPTEX_" + d + "_1_x", true, false},
        {"OPTEX_" + d + "_01_2", true, false},
    };
    NameGuard guard;
    for (const auto& c : cases) {
        const std::string name = prefix + c.rest;
        if (c.semaphore) {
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
    const std::string otherPrefixName = "ZORVU" + o + "_HASH_" + d;
    void* other = platform::createSharedBlock(guard.block(otherPrefixName), 4096);
    ASSERT_NE(other, nullptr) << platform::lastSharedError();
    platform::unmapSharedBlock(other, 4096);

    platform::removeStaleObjects(prefix.c_str(), own);

    for (const auto& c : cases) {
        const std::string file = (c.semaphore ? "sem." : "") + prefix + c.rest;
        EXPECT_EQ(existsInShm(file), !c.removed) << file;
    }
    EXPECT_TRUE(existsInShm(otherPrefixName));
}

}  // namespace
