#include "platform/shared_memory.h"

#include "platform/windows/system_error.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

thread_local char errorText[256] = "";

void noteError(const char* call, const char* what, DWORD error) {
    describeSystemError(errorText, sizeof errorText, call, what, error);
}

bool kernelName(const char* name, char (&path)[MAX_PATH]) {
    return objectName(name, path, "shared memory", errorText, sizeof errorText);
}

// A mapping's name lives while a handle to it is open (a view alone does
// not keep it): the creator keeps its handle until the name is removed or
// the view unmapped, so that children started later still find it.
struct Created {
    void* block;
    HANDLE handle;
    char name[128];
};
constexpr int MaxCreated = 64;
Created created[MaxCreated];
SRWLOCK createdLock = SRWLOCK_INIT;

bool remember(void* block, HANDLE handle, const char* name) {
    AcquireSRWLockExclusive(&createdLock);
    for (Created& c : created)
        if (!c.handle) {
            c.block = block;
            c.handle = handle;
            std::snprintf(c.name, sizeof c.name, "%s", name);
            ReleaseSRWLockExclusive(&createdLock);
            return true;
        }
    ReleaseSRWLockExclusive(&createdLock);
    return false;
}

// Closes the kept handle of the entry that matches, by block or by name.
void forget(void* block, const char* name) {
    AcquireSRWLockExclusive(&createdLock);
    for (Created& c : created)
        if (c.handle && ((block && c.block == block) || (name && std::strcmp(c.name, name) == 0))) {
            CloseHandle(c.handle);
            c = Created{};
        }
    ReleaseSRWLockExclusive(&createdLock);
}

}  // namespace

// On the paging file, committed in full at creation: a system short of
// memory refuses here rather than at the first touch of a page.
void* createSharedBlock(const char* name, std::size_t bytes, bool* nameTaken, bool) {
    if (nameTaken) *nameTaken = false;
    char path[MAX_PATH];
    if (!kernelName(name, path)) return nullptr;
    if (bytes == 0) {
        noteError("size of", path, ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::uint64_t size = bytes;
    const HANDLE handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT,
                                             DWORD(size >> 32), DWORD(size), path);
    if (!handle) {
        noteError("CreateFileMappingA", path, GetLastError());
        return nullptr;
    }
    // Another engine's (or one of ours not yet gone): never touched.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        if (nameTaken) *nameTaken = true;
        std::snprintf(errorText, sizeof errorText, "CreateFileMappingA %s: the name exists already", path);
        return nullptr;
    }
    void* block = MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    if (!block) {
        noteError("MapViewOfFile", path, GetLastError());
        CloseHandle(handle);
        return nullptr;
    }
    if (!remember(block, handle, name)) {
        std::snprintf(errorText, sizeof errorText, "%s: too many shared blocks", path);
        UnmapViewOfFile(block);
        CloseHandle(handle);
        return nullptr;
    }
    return block;
}

void* openSharedBlock(const char* name, std::size_t bytes) {
    char path[MAX_PATH];
    if (!kernelName(name, path)) return nullptr;
    if (bytes == 0) {
        noteError("size of", path, ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HANDLE handle = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, path);
    if (!handle) {
        noteError("OpenFileMappingA", path, GetLastError());
        return nullptr;
    }
    // Mapping the whole of it and measuring the view: asking for more than
    // the section holds would fail without saying how much there is.
    void* block = MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!block) {
        noteError("MapViewOfFile", path, error);
        return nullptr;
    }
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(block, &info, sizeof info) == 0 || info.RegionSize < bytes) {
        std::snprintf(errorText, sizeof errorText, "%s holds %llu bytes, %llu expected", path,
                      static_cast<unsigned long long>(info.RegionSize), static_cast<unsigned long long>(bytes));
        UnmapViewOfFile(block);
        return nullptr;
    }
    return block;
}

void unmapSharedBlock(void* block, std::size_t) {
    if (!block) return;
    UnmapViewOfFile(block);
    forget(block, nullptr);
}

// Closing our handle takes the name away once no other process holds one.
void removeSharedName(const char* name) {
    if (name && *name) forget(nullptr, name);
}

const char* lastSharedError() { return errorText; }

// Names end with the processes that hold them: a lock that outlives its
// engine on a file system is not needed to tell a dead engine's objects.
void releaseOwnerLock() {}

// Nothing of an engine that is gone survives it here (every name goes with
// its last handle), so there is nothing to sweep.
void removeStaleObjects(const char*, const char*) {}

}  // namespace platform
