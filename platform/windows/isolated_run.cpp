#include "platform/isolated_run.h"

#include "platform/random_source.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <io.h>
#include <malloc.h>

namespace platform {

// Windows has no copy of a running process to hand a function to, and the
// work may change this process's state (the vetting sets up positions on
// the engine's board): it is not run here. The caller sees a copy that
// could not start and said nothing, and goes on without the vetting; the
// fault guard around every probe is then what protects the engine.
bool runIsolated(void (*)(void* context, int out), void*, char* buffer, std::size_t capacity, int) {
    if (capacity > 0) buffer[0] = 0;
    return false;
}

bool tellFromIsolated(int out, const char* text, std::size_t length) {
    return _write(out, text, unsigned(length)) == int(length);
}

// The C library's own walk of its heap.
void walkHeap() { _heapchk(); }

bool makePrivateFolder(const char* prefix, char* path, std::size_t capacity) {
    char base[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof base, base);
    if (n == 0 || n > MAX_PATH) return false;
    // The user's own temporary folder, which other users cannot enter.
    for (int attempt = 0; attempt < 16; attempt++) {
        const int written = std::snprintf(path, capacity, "%s%s-%08llx", base, prefix,
                                          static_cast<unsigned long long>(randomWord() & 0xFFFFFFFFu));
        if (written < 0 || std::size_t(written) >= capacity) return false;
        if (CreateDirectoryA(path, nullptr)) return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

// A hard link where the folder is on the table's volume; a symbolic link
// (developer mode or the right to make them) elsewhere.
bool linkInto(const char* folder, const char* name, const char* target) {
    char link[MAX_PATH * 4];
    const int n = std::snprintf(link, sizeof link, "%s\\%s", folder, name);
    if (n < 0 || std::size_t(n) >= sizeof link) return false;
    char absolute[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(target, sizeof absolute, absolute, nullptr);
    if (length == 0 || length >= sizeof absolute) return false;
    if (CreateHardLinkA(link, absolute, nullptr)) return true;
    constexpr DWORD Unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    return CreateSymbolicLinkA(link, absolute, Unprivileged) != 0;
}

void removeFolderOfLinks(const char* folder) {
    if (!folder[0]) return;
    char pattern[MAX_PATH * 4];
    std::snprintf(pattern, sizeof pattern, "%s\\*", folder);
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(pattern, &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (entry.cFileName[0] == '.') continue;
            char link[MAX_PATH * 4];
            std::snprintf(link, sizeof link, "%s\\%s", folder, entry.cFileName);
            DeleteFileA(link);
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(folder);
}

}  // namespace platform
