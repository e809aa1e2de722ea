#include "platform/process_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

bool processIsStopped(int pid) {
    if (pid <= 0) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    ssize_t n;
    do n = read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0) return false;
    text[n] = 0;
    // "pid (name) S ...": the name may hold spaces and parentheses, so the
    // state follows the last closing one.
    const char* close = std::strrchr(text, ')');
    if (!close || close[1] != ' ') return false;
    return close[2] == 'T' || close[2] == 't';
}

}  // namespace platform
