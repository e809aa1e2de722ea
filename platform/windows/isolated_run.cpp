#include "platform/isolated_run.h"

#include "platform/processes.h"
#include "platform/random_source.h"
#include "platform/windows/spawn.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <malloc.h>
#include <string>

namespace platform {

namespace {

void closeAll(std::initializer_list<HANDLE> handles) {
    for (HANDLE h : handles)
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// A pipe whose one end is inheritable, for the copy; the other stays ours.
bool makePipe(HANDLE& readEnd, HANDLE& writeEnd, bool childReads, DWORD size) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, size)) return false;
    return SetHandleInformation(childReads ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0) != 0;
}

LONG WINAPI endOnFault(EXCEPTION_POINTERS* fault) {
    TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Windows cannot copy a running process: the copy is this program started
// again for the entry, its input on its standard input.
bool runIsolated(const char* entry, IsolatedWork, const char* input, char* buffer, std::size_t capacity,
                 int silenceMs) {
    if (capacity == 0) return false;
    buffer[0] = 0;
    const char* path = ownExecutablePath();
    if (!path) return false;
    joinJob();  // the copy ends with us, whatever ends us
    const std::size_t inputLength = std::strlen(input);
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    // The pipe holds all of the input, so that writing it never waits for
    // a copy that does not read.
    const bool piped = makePipe(inRead, inWrite, true, DWORD(inputLength + 4096)) &&
                       makePipe(outRead, outWrite, false, 0);
    const HANDLE nowhere = piped ? openNullDevice(true) : INVALID_HANDLE_VALUE;
    if (nowhere == INVALID_HANDLE_VALUE) {
        closeAll({inRead, inWrite, outRead, outWrite});
        return false;
    }
    const char* const argv[] = {"zorv", "isolated", entry, nullptr};
    HANDLE process = nullptr;
    const int pid = spawnWithHandles(path, argv, inRead, outWrite, nowhere, &process);
    closeAll({inRead, outWrite, nowhere});
    if (pid <= 0) {
        closeAll({inWrite, outRead});
        return false;
    }
    for (std::size_t sent = 0; sent < inputLength;) {
        DWORD n = 0;
        if (!WriteFile(inWrite, input + sent, DWORD(inputLength - sent), &n, nullptr) || n == 0) break;
        sent += n;
    }
    CloseHandle(inWrite);
    // An anonymous pipe has no read with a time limit: look at it, and wait
    // on the process between looks.
    std::size_t used = 0;
    bool silent = false;
    ULONGLONG lastHeard = GetTickCount64();
    for (;;) {
        DWORD waiting = 0;
        // Once the copy has gone, what it wrote last may still be there.
        const bool gone = !PeekNamedPipe(outRead, nullptr, 0, nullptr, &waiting, nullptr);
        if (gone || waiting > 0) {
            char chunk[4096];
            DWORD n = 0;
            if (!ReadFile(outRead, chunk, sizeof chunk, &n, nullptr) || n == 0) break;
            for (DWORD i = 0; i < n && used + 1 < capacity; i++) buffer[used++] = chunk[i];
            lastHeard = GetTickCount64();
            continue;
        }
        if (GetTickCount64() - lastHeard >= ULONGLONG(silenceMs)) {
            silent = true;
            break;
        }
        WaitForSingleObject(process, 5);
    }
    buffer[used] = 0;
    CloseHandle(outRead);
    if (silent) TerminateProcess(process, 1);
    DWORD status = 1;
    if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &status)) {
        TerminateProcess(process, 1);
        status = 1;
    }
    CloseHandle(process);
    return !silent && status == 0;
}

int serveIsolated(IsolatedWork work) {
    // A crash here is the answer the caller waits for: the copy ends at
    // once, with no dialog, report or debugger (which would also write to
    // the output the caller reads).
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnFault);
    std::string input;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char chunk[4096];
    DWORD n = 0;
    while (in && in != INVALID_HANDLE_VALUE && ReadFile(in, chunk, sizeof chunk, &n, nullptr) && n > 0)
        input.append(chunk, n);
    _setmode(1, _O_BINARY);
    work(input.c_str(), 1);
    return 0;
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
