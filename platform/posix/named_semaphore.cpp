#include "platform/named_semaphore.h"

#include "platform/posix/system_error.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

thread_local char errorText[256] = "";

void noteError(const char* call, const char* what, int error) {
    describeErrno(errorText, sizeof errorText, call, what, error);
}

// The system files a semaphore as "sem.<name>", which must fit a file name.
constexpr std::size_t LongestName = NAME_MAX - 4;

bool slashName(const char* name, char (&path)[NAME_MAX + 1]) {
    if (!name || !*name || std::strchr(name, '/') || std::strlen(name) > LongestName) {
        std::snprintf(errorText, sizeof errorText, "unusable semaphore name '%s'",
                      name ? name : "(null)");
        return false;
    }
    path[0] = '/';
    std::strcpy(path + 1, name);
    return true;
}

sem_t* native(Semaphore semaphore) { return static_cast<sem_t*>(semaphore.native); }

}  // namespace

Semaphore createSemaphore(const char* name) {
    char path[NAME_MAX + 1];
    if (!slashName(name, path)) return {};
    if (sem_unlink(path) != 0 && errno != ENOENT) noteError("sem_unlink", path, errno);
    // sem_open applies the umask to the mode, and one such as 0277 would
    // leave the owner unable to open it: the mode is the owner's read and
    // write whatever the umask (one thread, so the swap is ours alone).
    const mode_t previous = umask(0077);
    sem_t* handle = sem_open(path, O_CREAT | O_EXCL, 0600, 0u);
    const int error = errno;
    umask(previous);
    if (handle == SEM_FAILED) {
        noteError("sem_open", path, error);
        return {};
    }
    return Semaphore{handle};
}

Semaphore openSemaphore(const char* name) {
    char path[NAME_MAX + 1];
    if (!slashName(name, path)) return {};
    sem_t* handle = sem_open(path, 0);
    if (handle == SEM_FAILED) {
        noteError("sem_open", path, errno);
        return {};
    }
    return Semaphore{handle};
}

void closeSemaphore(Semaphore& semaphore) {
    if (semaphore.native) sem_close(native(semaphore));
    semaphore.native = nullptr;
}

void removeSemaphoreName(const char* name) {
    char path[NAME_MAX + 1];
    if (!slashName(name, path)) return;
    if (sem_unlink(path) != 0 && errno != ENOENT) noteError("sem_unlink", path, errno);
}

void waitSemaphore(Semaphore semaphore) {
    if (!semaphore) return;
    while (sem_wait(native(semaphore)) != 0) {
        if (errno != EINTR) {
            noteError("sem_wait", "", errno);
            return;
        }
    }
}

bool waitSemaphoreFor(Semaphore semaphore, int milliseconds) {
    if (!semaphore) return false;
    if (milliseconds <= 0) return sem_trywait(native(semaphore)) == 0;
    // The monotonic clock: a step of the wall clock neither ends the wait
    // early nor stretches it.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so a signal does not stretch the wait.
    while (sem_clockwait(native(semaphore), CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno == EINTR) continue;
        if (errno != ETIMEDOUT) noteError("sem_clockwait", "", errno);
        return false;
    }
    return true;
}

bool postSemaphore(Semaphore semaphore) {
    if (!semaphore) return false;
    // At most one: a post nobody took yet wakes the next waiter all the
    // same, and posts for waiters that timed out and left must not pile up
    // into later waits that return at once. Two posts at the same moment
    // may both see 0; the count stays as small as the posters are few.
    int value = 0;
    if (sem_getvalue(native(semaphore), &value) == 0 && value > 0) return true;
    if (sem_post(native(semaphore)) == 0) return true;
    noteError("sem_post", "", errno);
    return false;
}

int drainSemaphore(Semaphore semaphore) {
    if (!semaphore) return 0;
    int taken = 0;
    while (sem_trywait(native(semaphore)) == 0) ++taken;
    return taken;
}

const char* lastSemaphoreError() { return errorText; }

}  // namespace platform
