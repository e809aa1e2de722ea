#include "platform/shared_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace platform {

namespace {

thread_local char errorText[256] = "";

// strerror_r comes in a GNU and an XSI flavour; these overloads take either.
[[maybe_unused]] const char* errorString(int rc, const char* buffer) {
    return rc == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* errorString(const char* text, const char*) { return text; }

void noteError(const char* call, const char* path, int error) {
    char buffer[128] = "";
    std::snprintf(errorText, sizeof errorText, "%s %s: %s", call, path,
                  errorString(strerror_r(error, buffer, sizeof buffer), buffer));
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

// "<KIND>_<pid>[_<n>...]" with KIND upper-case words joined by '_': the pid, or 0.
int pidOfName(const char* rest) {
    const char* p = rest;
    bool sawKind = false;
    while (*p >= 'A' && *p <= 'Z') {
        while (*p >= 'A' && *p <= 'Z') ++p;
        if (*p != '_') return 0;
        ++p;
        sawKind = true;
    }
    if (!sawKind) return 0;
    long long pid = 0;
    if (!parseNumber(p, pid) || pid <= 0) return 0;
    while (*p == '_') {
        long long field = 0;
        ++p;
        if (!parseNumber(p, field)) return 0;
    }
    return *p ? 0 : int(pid);
}

}  // namespace

void* createSharedBlock(const char* name, std::size_t bytes) {
    char path[NAME_MAX + 1];
    if (!slashName(name, path)) return nullptr;
    if (bytes == 0 || bytes > std::size_t(std::numeric_limits<off_t>::max())) {
        noteError("size of", path, EINVAL);
        return nullptr;
    }
    // A leftover of a dead engine with our pid: O_EXCL below must not meet it,
    // and opening it instead would hand back its stale contents.
    unlinkIgnoringMissing(path);

    const int fd = shm_open(path, O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0) {
        noteError("shm_open", path, errno);
        return nullptr;
    }
    const char* failed = nullptr;
    int error = 0;
    // The umask may only take bits away, but then the children could not open it.
    if (fchmod(fd, 0600) != 0) {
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
    close(fd);
    if (failed) {
        noteError(failed, path, error);
        shm_unlink(path);
        return nullptr;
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

void removeStaleObjects(const char* prefix, int ownPid) {
    if (!prefix || !*prefix) return;
    DIR* dir = opendir("/dev/shm");
    if (!dir) {
        noteError("opendir", "/dev/shm", errno);
        return;
    }
    // Named semaphores live in the same directory as "sem.<name>".
    static constexpr char SemaphoreMark[] = "sem.";
    const std::size_t prefixLength = std::strlen(prefix);
    std::vector<std::string> blocks, semaphores;
    // Every engine has some two thousand names here: each pid is asked
    // about once, not once per name.
    struct Known {
        int pid;
        bool alive;
    };
    Known known[64];
    int knownCount = 0;
    auto alive = [&](int pid) {
        for (int i = 0; i < knownCount; i++)
            if (known[i].pid == pid) return known[i].alive;
        const bool exists = processExists(pid);
        if (knownCount < 64) known[knownCount++] = {pid, exists};
        return exists;
    };
    while (const dirent* entry = readdir(dir)) {
        const bool semaphore = std::strncmp(entry->d_name, SemaphoreMark, 4) == 0;
        const char* name = entry->d_name + (semaphore ? 4 : 0);
        if (std::strncmp(name, prefix, prefixLength) != 0) continue;
        const int pid = pidOfName(name + prefixLength);
        if (pid == 0 || (pid != ownPid && alive(pid))) continue;
        std::string& path = (semaphore ? semaphores : blocks).emplace_back(1, '/');
        path += name;
    }
    closedir(dir);
    // Unlinked only after the listing, which need not survive removals under it.
    // Another user's leftovers cannot be removed (the sticky directory); they stay.
    for (const std::string& path : blocks) shm_unlink(path.c_str());
    for (const std::string& path : semaphores) sem_unlink(path.c_str());
}

bool processExists(int pid) {
    // pid 0 and negative pids name process groups, not processes.
    if (pid <= 0) return false;
    return kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace platform
