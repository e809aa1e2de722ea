#include "platform/shared_memory.h"

#include "platform/posix/system_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace platform {

namespace {

thread_local char errorText[256] = "";

void noteError(const char* call, const char* path, int error) {
    describeErrno(errorText, sizeof errorText, call, path, error);
}

// The object names carry a leading slash and nothing else of a path.
bool slashName(const char* name, char (&path)[NAME_MAX + 1]) {
    if (!name || !*name || std::strchr(name, '/') ||
        std::strlen(name) + 1 >= sizeof path) {
        std::snprintf(errorText, sizeof errorText, "unusable shared memory name '%s'",
                      name ? name : "(null)");
        return false;
    }
    path[0] = '/';
    std::strcpy(path + 1, name);
    return true;
}

void unlinkIgnoringMissing(const char* path) {
    if (shm_unlink(path) != 0 && errno != ENOENT) noteError("shm_unlink", path, errno);
}

// Decimal field as the engine writes it with %d: digits, no sign, no leading zero.
bool parseNumber(const char*& p, long long& value) {
    if (*p < '0' || *p > '9') return false;
    if (*p == '0' && p[1] >= '0' && p[1] <= '9') return false;
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return false;
    }
    return true;
}

// Upper-case words joined by single '_'s, nothing else.
bool isKind(const char* text) {
    if (!text) return false;
    for (;;) {
        if (*text < 'A' || *text > 'Z') return false;
        while (*text >= 'A' && *text <= 'Z') ++text;
        if (!*text) return true;
        if (*text++ != '_') return false;
    }
}

// "<KIND>_<id>[_<n>...]", the whole of rest: the id, or 0 when the name is
// none of the engine's.
int idOfName(const char* rest) {
    const char* p = rest;
    bool sawKind = false;
    while (*p >= 'A' && *p <= 'Z') {
        while (*p >= 'A' && *p <= 'Z') ++p;
        if (*p != '_') return 0;
        ++p;
        sawKind = true;
    }
    if (!sawKind) return 0;
    long long id = 0;
    if (!parseNumber(p, id) || id <= 0) return 0;
    while (*p == '_') {
        long long field = 0;
        ++p;
        if (!parseNumber(p, field)) return 0;
    }
    return *p ? 0 : int(id);
}

// An unlocked owner block of size 0 younger than this is being created by
// an engine that has not taken its lock yet; an older one is a leftover.
constexpr long long LockGraceNanoseconds = 2'000'000'000;

// Whether the engine of an owner block may still be alive. Whatever cannot
// be found out counts as alive: removing a live engine's objects breaks its
// search, leaving a dead one's costs only some memory.
bool ownerIsLive(const char* path) {
    const int fd = shm_open(path, O_RDONLY | O_CLOEXEC, 0);
    // Another user's block (unreadable) could not be removed anyway.
    if (fd < 0) return errno != ENOENT;
    bool live = true;
    struct stat info {};
    timespec now {};
    if (fstat(fd, &info) == 0 && clock_gettime(CLOCK_REALTIME, &now) == 0) {
        const long long age =
            (static_cast<long long>(now.tv_sec) - info.st_mtim.tv_sec) * 1'000'000'000 +
            (now.tv_nsec - info.st_mtim.tv_nsec);
        // The lock we get is the proof that no owner holds one; the close
        // drops it. A block the owner has locked from its creation on has a
        // size; one without is only just being created, unless it is old.
        live = flock(fd, LOCK_EX | LOCK_NB) != 0 || (info.st_size == 0 && age < LockGraceNanoseconds);
    }
    close(fd);
    return live;
}

// Named semaphores live in the same directory as "sem.<name>".
constexpr char SemaphoreMark[] = "sem.";
constexpr std::size_t SemaphoreMarkLength = sizeof SemaphoreMark - 1;

struct Candidate {
    std::string path;  // with the leading slash
    bool semaphore;
    int id;
};

// Every object under prefix whose name fits the engine's pattern and whose
// id keep says is not to be kept (each id is asked once: a shared machine
// may hold thousands of a live engine's names).
template <class Keep>
std::vector<Candidate> listObjects(const char* prefix, Keep keep) {
    std::vector<Candidate> found;
    DIR* dir = opendir("/dev/shm");
    if (!dir) {
        noteError("opendir", "/dev/shm", errno);
        return found;
    }
    const std::size_t prefixLength = std::strlen(prefix);
    while (const dirent* entry = readdir(dir)) {
        const bool semaphore = std::strncmp(entry->d_name, SemaphoreMark, SemaphoreMarkLength) == 0;
        const char* name = entry->d_name + (semaphore ? SemaphoreMarkLength : 0);
        if (std::strncmp(name, prefix, prefixLength) != 0) continue;
        const int id = idOfName(name + prefixLength);
        if (id <= 0 || keep(id)) continue;
        Candidate& object = found.emplace_back(Candidate{std::string(1, '/'), semaphore, id});
        object.path += name;
    }
    closedir(dir);
    return found;
}

// Unlinked only after the listing, which need not survive removals under it.
// Another user's objects cannot be removed (the sticky directory); they stay.
void removeObject(const Candidate& object) {
    if (object.semaphore)
        sem_unlink(object.path.c_str());
    else
        shm_unlink(object.path.c_str());
}

int ownerLockFd = -1;

}  // namespace

void* createSharedBlock(const char* name, std::size_t bytes, bool* nameTaken, bool ownerLock) {
    if (nameTaken) *nameTaken = false;
    char path[NAME_MAX + 1];
    if (!slashName(name, path)) return nullptr;
    if (bytes == 0 || bytes > std::size_t(std::numeric_limits<off_t>::max())) {
        noteError("size of", path, EINVAL);
        return nullptr;
    }
    // Exclusive: the name may be a live engine's (in another pid namespace,
    // say), and opening it would hand back contents that are not ours.
    const int fd = shm_open(path, O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            if (nameTaken) *nameTaken = true;
            std::snprintf(errorText, sizeof errorText, "shm_open %s: the name exists already",
                          path);
        } else {
            noteError("shm_open", path, errno);
        }
        return nullptr;
    }
    const char* failed = nullptr;
    int error = 0;
    // The owner's lock before the block has a size: a sweep that finds an
    // unlocked owner block of size 0 leaves it to the engine creating it.
    if (ownerLock) {
        int rc = 0;
        do rc = flock(fd, LOCK_SH);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            failed = "flock";
            error = errno;
        }
    }
    // The umask may only take bits away, but then the children could not open it.
    if (failed) {
    } else if (fchmod(fd, 0600) != 0) {
        failed = "fchmod";
        error = errno;
    } else if (ftruncate(fd, off_t(bytes)) != 0) {
        failed = "ftruncate";
        error = errno;
    } else {
        // Without the reservation a full /dev/shm shows up as SIGBUS at the
        // first write to a page; tmpfs stops a long reservation for a signal.
        do error = posix_fallocate(fd, 0, off_t(bytes));
        while (error == EINTR);
        if (error) failed = "posix_fallocate";
    }
    void* block = nullptr;
    if (!failed) {
        block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (block == MAP_FAILED) {
            block = nullptr;
            failed = "mmap";
            error = errno;
        }
    }
    if (failed) {
        close(fd);
        noteError(failed, path, error);
        shm_unlink(path);
        return nullptr;
    }
    if (ownerLock) {
        // Never closed on purpose: the kernel drops the lock when we end.
        releaseOwnerLock();
        ownerLockFd = fd;
    } else {
        close(fd);
    }
#ifdef MADV_HUGEPAGE
    // A hint only: whether tmpfs gives huge pages depends on how it is mounted.
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void* openSharedBlock(const char* name, std::size_t bytes) {
    char path[NAME_MAX + 1];
    if (!slashName(name, path)) return nullptr;
    if (bytes == 0) {
        noteError("size of", path, EINVAL);
        return nullptr;
    }
    const int fd = shm_open(path, O_RDWR, 0);
    if (fd < 0) {
        noteError("shm_open", path, errno);
        return nullptr;
    }
    struct stat info {};
    void* block = nullptr;
    if (fstat(fd, &info) != 0) {
        noteError("fstat", path, errno);
    } else if (info.st_size < 0 || std::size_t(info.st_size) < bytes) {
        // Touching the pages past the end would raise SIGBUS.
        std::snprintf(errorText, sizeof errorText, "%s holds %lld bytes, %zu expected", path,
                      static_cast<long long>(info.st_size), bytes);
    } else {
        block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (block == MAP_FAILED) {
            block = nullptr;
            noteError("mmap", path, errno);
        }
    }
    close(fd);
    return block;
}

void unmapSharedBlock(void* block, std::size_t bytes) {
    if (block) munmap(block, bytes);
}

void removeSharedName(const char* name) {
    char path[NAME_MAX + 1];
    if (slashName(name, path)) unlinkIgnoringMissing(path);
}

const char* lastSharedError() { return errorText; }

void releaseOwnerLock() {
    if (ownerLockFd >= 0) close(ownerLockFd);
    ownerLockFd = -1;
}

void removeStaleObjects(const char* prefix, const char* ownerKind) {
    // Without a valid owner name every id would look dead.
    if (!prefix || !*prefix || !isKind(ownerKind)) return;
    // Every engine has some two thousand names here: each id is probed once.
    struct Known {
        int id;
        bool live;
    };
    std::vector<Known> known;
    auto live = [&](int id) {
        for (const Known& k : known)
            if (k.id == id) return k.live;
        // Probed by name rather than looked for in the listing: an engine
        // that starts during the listing may show its semaphores there but
        // not the owner block it created before them.
        char path[NAME_MAX + 2];
        const int length = std::snprintf(path, sizeof path, "/%s%s_%d", prefix, ownerKind, id);
        const bool isLive = length < int(sizeof path) && ownerIsLive(path);
        known.push_back({id, isLive});
        return isLive;
    };
    for (const Candidate& object : listObjects(prefix, live)) removeObject(object);
}

}  // namespace platform
