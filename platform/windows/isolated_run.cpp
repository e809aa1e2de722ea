#include "platform/isolated_run.h"

#include "platform/fault_guard.h"
#include "platform/random_source.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <io.h>

namespace platform {

namespace {

struct IsolatedWork {
    void (*work)(void*, int);
    void* context;
    int out;
};

void runWork(void* context) {
    IsolatedWork& w = *static_cast<IsolatedWork*>(context);
    w.work(w.context, w.out);
}

}  // namespace

// Windows has no copy of a running process to hand the work to: it runs
// here, under the fault guard, so that a table file that makes the reader
// fault ends the work and not the engine. What it writes goes to a
// temporary file and is read back. The silence limit cannot be kept in
// this form (a reader that loops for ever would keep us); the guard is the
// part of the isolation that remains.
bool runIsolated(void (*work)(void* context, int out), void* context, char* buffer, std::size_t capacity, int) {
    buffer[0] = 0;
    std::FILE* spool = std::tmpfile();
    if (!spool) return false;
    IsolatedWork w{work, context, _fileno(spool)};
    const bool returned = runGuarded(runWork, &w);
    std::size_t used = 0;
    if (_lseek(w.out, 0, SEEK_SET) == 0) {
        for (;;) {
            char chunk[4096];
            const int n = _read(w.out, chunk, sizeof chunk);
            if (n <= 0) break;
            for (int i = 0; i < n && used + 1 < capacity; i++) buffer[used++] = chunk[i];
        }
    }
    buffer[used] = 0;
    std::fclose(spool);
    return returned;
}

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
