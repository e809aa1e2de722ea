#include "platform/append_file.h"

#include "platform/windows/system_error.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace platform {

// The system appends each write at the end of the file by itself (append
// access only), so lines of two writers never overwrite one another.
int openAppendFile(const char* path, char* error, std::size_t errorSize) {
    const HANDLE file = CreateFileA(path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (errorSize) describeSystemError(error, errorSize, "CreateFileA", path, GetLastError());
        return -1;
    }
    // Not inheritable: only the parent writes the log.
    const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_WRONLY);
    if (handle < 0) {
        CloseHandle(file);
        if (errorSize) std::snprintf(error, errorSize, "no descriptor left for %s", path);
    }
    return handle;
}

namespace {

void writeAll(HANDLE file, const char* data, std::size_t length) {
    while (length > 0) {
        DWORD n = 0;
        const DWORD part = length > (1u << 30) ? (1u << 30) : DWORD(length);
        if (!WriteFile(file, data, part, &n, nullptr) || n == 0) return;
        data += n;
        length -= n;
    }
}

}  // namespace

void appendLine(int handle, const char* head, std::size_t headLength, const char* text, std::size_t textLength) {
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    if (file == INVALID_HANDLE_VALUE) return;
    // One write for a line that fits, so that it lands whole.
    char line[8192];
    if (headLength + textLength + 1 <= sizeof line) {
        std::memcpy(line, head, headLength);
        std::memcpy(line + headLength, text, textLength);
        line[headLength + textLength] = '\n';
        writeAll(file, line, headLength + textLength + 1);
        return;
    }
    writeAll(file, head, headLength);
    writeAll(file, text, textLength);
    writeAll(file, "\n", 1);
}

void closeAppendFile(int handle) {
    if (handle >= 0) _close(handle);
}

}  // namespace platform
