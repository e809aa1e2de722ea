#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

int openAppendFile(const char* path, char* error, std::size_t errorSize) {
    // Not passed on to the children: only the parent writes the log.
    const int handle = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (handle < 0 && errorSize) std::snprintf(error, errorSize, "%s", std::strerror(errno));
    return handle;
}

void appendLine(int handle, const char* head, std::size_t headLength, const char* text, std::size_t textLength) {
    char newline = '\n';
    iovec parts[3] = {{const_cast<char*>(head), headLength},
                      {const_cast<char*>(text), textLength},
                      {&newline, 1}};
    iovec* next = parts;
    int left = 3;
    // A short write (a full disk, a signal) goes on from where it ended.
    while (left > 0) {
        const ssize_t n = writev(handle, next, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::size_t done = std::size_t(n);
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            next++;
            left--;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
}

void closeAppendFile(int handle) {
    if (handle >= 0) close(handle);
}

}  // namespace platform
