#include "platform/named_semaphore.h"

#include "platform/windows/system_error.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

thread_local char errorText[256] = "";

void noteError(const char* call, const char* what, DWORD error) {
    describeSystemError(errorText, sizeof errorText, call, what, error);
}

bool kernelName(const char* name, char (&path)[MAX_PATH]) {
    return objectName(name, path, "semaphore", errorText, sizeof errorText);
}

HANDLE native(Semaphore semaphore) { return static_cast<HANDLE>(semaphore.native); }

}  // namespace

// A name lives as long as some process holds it open, so nothing of a dead
// engine is left to remove. One still open elsewhere is taken over and
// emptied: the caller asked for a count of 0.
Semaphore createSemaphore(const char* name) {
    char path[MAX_PATH];
    if (!kernelName(name, path)) return {};
    const HANDLE handle = CreateSemaphoreA(nullptr, 0, 1, path);
    if (!handle) {
        noteError("CreateSemaphoreA", path, GetLastError());
        return {};
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        while (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) {
        }
    return Semaphore{handle};
}

Semaphore openSemaphore(const char* name) {
    char path[MAX_PATH];
    if (!kernelName(name, path)) return {};
    const HANDLE handle = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE | SYNCHRONIZE, FALSE, path);
    if (!handle) {
        noteError("OpenSemaphoreA", path, GetLastError());
        return {};
    }
    return Semaphore{handle};
}

void closeSemaphore(Semaphore& semaphore) {
    if (semaphore.native) CloseHandle(native(semaphore));
    semaphore.native = nullptr;
}

// The name goes with the last handle to it.
void removeSemaphoreName(const char*) {}

void waitSemaphore(Semaphore semaphore) {
    if (!semaphore) return;
    if (WaitForSingleObject(native(semaphore), INFINITE) != WAIT_OBJECT_0)
        noteError("WaitForSingleObject", "", GetLastError());
}

bool waitSemaphoreFor(Semaphore semaphore, int milliseconds) {
    if (!semaphore) return false;
    const DWORD r = WaitForSingleObject(native(semaphore), milliseconds > 0 ? DWORD(milliseconds) : 0);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_TIMEOUT) noteError("WaitForSingleObject", "", GetLastError());
    return false;
}

bool postSemaphore(Semaphore semaphore) {
    if (!semaphore) return false;
    if (ReleaseSemaphore(native(semaphore), 1, nullptr)) return true;
    // At most one post waits: posts for waiters that timed out and left
    // must not pile up into later waits that return at once.
    if (GetLastError() == ERROR_TOO_MANY_POSTS) return true;
    noteError("ReleaseSemaphore", "", GetLastError());
    return false;
}

int drainSemaphore(Semaphore semaphore) {
    if (!semaphore) return 0;
    int taken = 0;
    while (WaitForSingleObject(native(semaphore), 0) == WAIT_OBJECT_0) ++taken;
    return taken;
}

const char* lastSemaphoreError() { return errorText; }

}  // namespace platform
