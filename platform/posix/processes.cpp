#include "platform/processes.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Owns the spawn attributes and file actions for the length of one spawn.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool actionsReady = false, attributesReady = false;

    ~SpawnSetup() {
        if (actionsReady) posix_spawn_file_actions_destroy(&actions);
        if (attributesReady) posix_spawnattr_destroy(&attributes);
    }

    int prepare() {
        if (int e = posix_spawn_file_actions_init(&actions)) return e;
        actionsReady = true;
        if (int e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0)) return e;
        if (int e = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0)) return e;
        if (int e = posix_spawn_file_actions_adddup2(&actions, 1, 2)) return e;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Whatever a library opened without close-on-exec stays behind too.
        if (int e = posix_spawn_file_actions_addclosefrom_np(&actions, 3)) return e;
#endif
        // Elsewhere we rely on every descriptor of ours being opened O_CLOEXEC.

        if (int e = posix_spawnattr_init(&attributes)) return e;
        attributesReady = true;
        // A spawn from a thread that blocks signals must not leave the child
        // unable to receive SIGTERM.
        sigset_t none;
        sigemptyset(&none);
        if (int e = posix_spawnattr_setsigmask(&attributes, &none)) return e;
        return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
};

// Resolved once and kept, for whoever wants to show it: the link's text
// names a path that another file may take once ours is removed or replaced
// on disk (a rebuild). Children are started through the link itself.
char exePath[4096];
int exePathError = -1;  // -1: not read yet, 0: read, otherwise the errno

void readOwnExecutablePath() {
    if (exePathError != -1) return;
    const ssize_t n = readlink("/proc/self/exe", exePath, sizeof exePath);
    if (n < 0) {
        exePathError = errno;
    } else if (std::size_t(n) >= sizeof exePath) {
        exePathError = ENAMETOOLONG;
    } else {
        exePath[n] = 0;
        exePathError = 0;
    }
}

std::atomic<void (*)()> terminationCleanup{nullptr};
std::atomic_flag terminationCleanupStarted = ATOMIC_FLAG_INIT;

extern "C" void onTerminationSignal(int signal) {
    if (!terminationCleanupStarted.test_and_set()) {
        if (void (*cleanup)() = terminationCleanup.load()) cleanup();
    }
    // SA_RESETHAND has put the default action back; the signal is blocked
    // while we are here, so it ends us as soon as the handler returns.
    raise(signal);
}

}  // namespace

int spawnProcess(const char* path, const char* const* argv) {
    SpawnSetup setup;
    if (int e = setup.prepare()) return -e;
    pid_t pid = 0;
    // posix_spawn takes argv as char* const*, but never writes through it.
    const int e = posix_spawn(&pid, path, &setup.actions, &setup.attributes,
                              const_cast<char* const*>(argv), environ);
    return e ? -e : int(pid);
}

const char* ownExecutablePath() {
    readOwnExecutablePath();
    return exePathError == 0 ? exePath : nullptr;
}

int startChildProcess(const char* programName, int sharedId, int index) {
    char idText[16], indexText[16];
    std::snprintf(idText, sizeof idText, "%d", sharedId);
    std::snprintf(indexText, sizeof indexText, "%d", index);
    const char* name = programName && *programName ? programName : "zorv";
    const char* const argv[] = {name, "child", idText, indexText, nullptr};
    // The running program itself: the link leads to the file we were
    // started from even after it has been replaced or removed on disk (a
    // rebuild while a GUI holds the engine), where a path would name the new one.
    return spawnProcess("/proc/self/exe", argv);
}

namespace {

// Our parent's process name into ours. The kernel named us after the last
// part of the path we were started through, "exe" for /proc/self/exe.
void takeParentsName(pid_t parent) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/comm", int(parent));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // The kernel keeps 15 characters and adds a newline.
    char name[32] = {};
    ssize_t n = 0;
    do n = read(fd, name, sizeof name - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0) return;
    if (name[n - 1] == '\n') name[n - 1] = '\0';
    if (name[0]) prctl(PR_SET_NAME, name);
}

}  // namespace

int becomeChild() {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return -1;
    // Read only now: a parent that died before has already handed us to
    // another process, and the death signal will never come.
    const pid_t parent = getppid();
    takeParentsName(parent);
    return int(parent);
}

void lowerOwnPriority() {
    // Raising our own nice value is always allowed; a failure would only
    // cost the parent some speed.
    setpriority(PRIO_PROCESS, 0, 19);
}


namespace {

// Kills pid unless it has ended already (then it is reaped here); true when
// a kill was sent and the child still needs reaping.
bool killChild(int pid) {
    if (pid <= 0) return false;
    int status = 0;
    // Not ours (never, or reaped already), or ended and now reaped: the pid
    // may belong to someone else, so it must not be signalled.
    if (waitpid(pid_t(pid), &status, WNOHANG) != 0) return false;
    kill(pid_t(pid), SIGKILL);
    return true;
}

// Reaps pid if it has ended; true once it is reaped (or not ours).
bool reaped(int pid) {
    int status = 0;
    pid_t r;
    do r = waitpid(pid_t(pid), &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    return r != 0;
}

// Children killed whose end the bounded wait did not see: the caller has
// let them go, so they are reaped here later, not left as zombies.
int unreaped[64];
int unreapedCount = 0;

void rememberUnreaped(int pid) {
    for (int i = 0; i < unreapedCount; i++)
        if (unreaped[i] == pid) return;
    if (unreapedCount < 64) unreaped[unreapedCount++] = pid;
}

}  // namespace

void reapEndedChildren() {
    int kept = 0;
    for (int i = 0; i < unreapedCount; i++)
        if (!reaped(unreaped[i])) unreaped[kept++] = unreaped[i];
    unreapedCount = kept;
}

bool killChildProcess(int pid) { return killChild(pid); }

bool endChildProcess(int pid, int timeoutMs) { return endChildProcesses(&pid, 1, timeoutMs); }

bool endChildProcesses(const int* pids, int count, int timeoutMs) {
    bool killed[64] = {};
    for (int i = 0; i < count && i < 64; i++) killed[i] = killChild(pids[i]);
    // A killed process in a frozen control group ends only once thawed: the
    // wait for it is bounded, and what is left is reaped by a later look.
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        bool all = true;
        for (int i = 0; i < count && i < 64; i++)
            if (killed[i]) {
                killed[i] = !reaped(pids[i]);
                all = all && !killed[i];
            }
        if (all) return true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= timeoutMs) {
            for (int i = 0; i < count && i < 64; i++)
                if (killed[i]) rememberUnreaped(pids[i]);
            return false;
        }
        const timespec pause{0, 200000};
        nanosleep(&pause, nullptr);
    }
}

bool childProcessAlive(int pid) {
    if (pid <= 0) return false;
    int status = 0;
    return waitpid(pid_t(pid), &status, WNOHANG) == 0;
}

int ownProcessId() { return int(getpid()); }

int parentProcessId() { return int(getppid()); }

void onTerminationSignals(void (*cleanup)()) {
    terminationCleanup.store(cleanup);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    action.sa_flags = SA_RESETHAND;
    // A second termination signal waits until the first has cleaned up.
    sigemptyset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, s);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous = {};
        if (sigaction(s, nullptr, &previous) != 0) continue;
        // Started under nohup or in the background: whoever started us chose that.
        if (previous.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

void atNormalExit(void (*cleanup)()) { std::atexit(cleanup); }

}  // namespace platform
