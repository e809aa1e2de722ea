#include "platform/process_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace platform {

namespace {

// The whole of a small /proc or /sys file; false when it cannot be read.
bool readSmallFile(const char* path, char* text, std::size_t capacity) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t length = 0;
    for (;;) {
        const ssize_t n = read(fd, text + length, capacity - 1 - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += std::size_t(n);
        if (length == capacity - 1) break;
    }
    close(fd);
    text[length] = 0;
    return length > 0;
}

// What /proc/<pid>/stat says: the state letter, the kernel's flags and the
// signals pending for the process's thread.
struct StatFields {
    char state = 0;
    unsigned long flags = 0;
    unsigned long pending = 0;
};

bool readStat(int pid, StatFields& fields) {
    if (pid <= 0) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    char text[1024];
    if (!readSmallFile(path, text, sizeof text)) return false;
    // "pid (name) S ppid ...": the name may hold spaces and parentheses, so
    // the fields follow the last closing one.
    const char* close = std::strrchr(text, ')');
    if (!close || close[1] != ' ') return false;
    fields.state = close[2];
    // After the state: ppid pgrp session tty_nr tpgid flags (the 6th), and
    // the pending signals are the 28th.
    const char* p = close + 3;
    for (int field = 1; field <= 28 && *p; field++) {
        while (*p == ' ') p++;
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 10);
        if (end == p) return false;
        if (field == 6) fields.flags = value;
        if (field == 28) fields.pending = value;
        p = end;
    }
    return true;
}

// The kernel's mark of a task that has begun to exit.
constexpr unsigned long ExitingFlag = 0x4;
constexpr unsigned long KillPending = 1ul << (9 - 1);

// Whether a line of /proc/<pid>/cgroup names the freezer among its
// controllers ("6:freezer:/path", "4:cpu,freezer:/path").
bool namesFreezer(const char* controllers, const char* colon) {
    const char* p = controllers;
    while (p < colon) {
        const char* end = p;
        while (end < colon && *end != ',') end++;
        if (end - p == 7 && std::strncmp(p, "freezer", 7) == 0) return true;
        p = end + 1;
    }
    return false;
}

// The control group's freezer holds pid: the first hierarchy's freezer
// state is not THAWED, or the unified hierarchy says the group is frozen.
bool frozenByItsGroup(int pid) {
    char path[4200];
    std::snprintf(path, sizeof path, "/proc/%d/cgroup", pid);
    char groups[4096];
    if (!readSmallFile(path, groups, sizeof groups)) return false;
    for (char* line = groups; line && *line;) {
        char* next = std::strchr(line, '\n');
        if (next) *next++ = 0;
        char* first = std::strchr(line, ':');
        char* second = first ? std::strchr(first + 1, ':') : nullptr;
        if (second) {
            const char* group = second + 1;
            char state[128];
            if (second == first + 1) {
                // The unified hierarchy, mounted whole or beside the first one.
                for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
                    std::snprintf(path, sizeof path, "%s%s/cgroup.events", root, group);
                    if (readSmallFile(path, state, sizeof state)) {
                        if (std::strstr(state, "frozen 1")) return true;
                        break;
                    }
                }
            } else if (namesFreezer(first + 1, second)) {
                std::snprintf(path, sizeof path, "/sys/fs/cgroup/freezer%s/freezer.state", group);
                // FREEZING too: the group is on its way, and our process may be frozen already.
                if (readSmallFile(path, state, sizeof state) && std::strncmp(state, "THAWED", 6) != 0) return true;
            }
        }
        line = next;
    }
    return false;
}

}  // namespace

bool processIsStopped(int pid) {
    StatFields fields;
    if (!readStat(pid, fields)) return false;
    if (fields.state == 'T' || fields.state == 't') return true;
    // A frozen task sleeps, uninterruptibly under the first freezer and
    // interruptibly under the unified one; only then is its group looked at.
    return (fields.state == 'D' || fields.state == 'S') && frozenByItsGroup(pid);
}

bool processIsEnding(int pid) {
    StatFields fields;
    if (!readStat(pid, fields)) return false;
    return fields.state == 'Z' || fields.state == 'X' || (fields.flags & ExitingFlag) ||
           (fields.pending & KillPending);
}

}  // namespace platform
