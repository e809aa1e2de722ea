/*
 * Runs work in a forked copy of the process, so that a crash or hang there costs the caller no
 * more than a false result. What the copy writes to a pipe is gathered in the caller's buffer
 * until the pipe ends or stays silent too long; then the copy is reaped and its exit status
 * decides. The remaining functions run the same kind of work on standard input and output, and
 * manage a temporary folder of symbolic links.
 */
#include "platform/isolated_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace platform {

bool runIsolated(const char*, IsolatedWork work, const char* input, char* buffer, std::size_t capacity,
                 int silenceMs) {
    buffer[0] = 0;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    // Unwritten stdio output would be duplicated by the fork and could then appear twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    if (pid == 0) {
        close(pipeEnds[0]);
        // The copy says nothing to the interface, and no handler of the
        // engine's (the removal of its shared objects) runs in it.
        const int nowhere = open("/dev/null", O_WRONLY);
        if (nowhere >= 0) {
            dup2(nowhere, 1);
            dup2(nowhere, 2);
        }
        for (int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
        work(input, pipeEnds[1]);
        // Unlike exit, this skips the inherited atexit handlers and static destructors.
        _exit(0);
    }
    // While the parent held a write end too, read would not report the end after the child exits.
    close(pipeEnds[1]);
    std::size_t used = 0;
    bool silent = false;
    for (;;) {
        pollfd watch{pipeEnds[0], POLLIN, 0};
        // The limit starts anew with each poll, so it bounds the silence between writes and not
        // the whole run.
        const int ready = poll(&watch, 1, silenceMs);
        if (ready == 0) {
            silent = true;
            break;
        }
        if (ready < 0) continue;
        char chunk[4096];
        const ssize_t n = read(pipeEnds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        // What exceeds the buffer is dropped but still read, or the child would block on a full
        // pipe.
        for (ssize_t i = 0; i < n && used + 1 < capacity; i++) buffer[used++] = chunk[i];
    }
    buffer[used] = 0;
    close(pipeEnds[0]);
    // Has to come before waitpid, which would otherwise wait for a child that may not end.
    if (silent) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return !silent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int serveIsolated(IsolatedWork work) {
    std::string input;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(0, chunk, sizeof chunk);
        if (n > 0) {
            input.append(chunk, std::size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    work(input.c_str(), 1);
    return 0;
}

bool tellFromIsolated(int out, const char* text, std::size_t length) {
    // A partial write counts as failure; the rest is not retried.
    return write(out, text, length) == static_cast<ssize_t>(length);
}

void walkHeap() { malloc_trim(0); }

bool makePrivateFolder(const char* prefix, char* path, std::size_t capacity) {
    const char* base = std::getenv("TMPDIR");
    if (!base || !base[0]) base = "/tmp";
    // mkdtemp replaces the six X in place, so a truncated template is refused.
    const int n = std::snprintf(path, capacity, "%s/%s-XXXXXX", base, prefix);
    if (n < 0 || std::size_t(n) >= capacity) return false;
    return mkdtemp(path) != nullptr;
}

bool linkInto(const char* folder, const char* name, const char* target) {
    char link[4096];
    const int n = std::snprintf(link, sizeof link, "%s/%s", folder, name);
    if (n < 0 || std::size_t(n) >= sizeof link) return false;
    // A relative target would be read from the link's folder, not from ours.
    char absolute[PATH_MAX];
    if (!realpath(target, absolute)) return false;
    return symlink(absolute, link) == 0;
}

void removeFolderOfLinks(const char* folder) {
    if (!folder[0]) return;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir)) {
            // Passes over "." and "..", along with other names that begin with a dot.
            if (entry->d_name[0] == '.') continue;
            char link[4096];
            std::snprintf(link, sizeof link, "%s/%s", folder, entry->d_name);
            // Removes the link itself; its target stays.
            unlink(link);
        }
        closedir(dir);
    }
    rmdir(folder);
}

}  // namespace platform
