#include "platform/processes.h"
#include "platform/windows/spawn.h"

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

// Pids are the system's process ids; the handles that keep them from being
// reused while we look at them stay here, in a table of our children.
namespace {

struct Child {
    int pid;
    HANDLE process;
};
constexpr int MaxChildren = 128;
Child children[MaxChildren];
SRWLOCK childrenLock = SRWLOCK_INIT;

HANDLE handleOf(int pid) {
    if (pid <= 0) return nullptr;
    AcquireSRWLockShared(&childrenLock);
    HANDLE found = nullptr;
    for (const Child& c : children)
        if (c.pid == pid) found = c.process;
    ReleaseSRWLockShared(&childrenLock);
    return found;
}

void addChild(int pid, HANDLE process) {
    AcquireSRWLockExclusive(&childrenLock);
    for (Child& c : children)
        if (!c.process) {
            c = Child{pid, process};
            ReleaseSRWLockExclusive(&childrenLock);
            return;
        }
    ReleaseSRWLockExclusive(&childrenLock);
    // No room to remember it: it still ends with us through the job.
    CloseHandle(process);
}

// The child has ended: its handle goes, and with it our claim on its pid.
void dropChild(int pid) {
    AcquireSRWLockExclusive(&childrenLock);
    for (Child& c : children)
        if (c.pid == pid && c.process) {
            CloseHandle(c.process);
            c = Child{};
        }
    ReleaseSRWLockExclusive(&childrenLock);
}

bool hasEnded(HANDLE process) { return WaitForSingleObject(process, 0) != WAIT_TIMEOUT; }

// One job for the engine and everything it starts: when the last handle to
// it closes, which is when we end however we end, the system ends the rest.
// A process already in a job that does not allow another cannot join ours;
// its children then watch us instead (see becomeChild).
HANDLE job = nullptr;
bool jobTried = false;

}  // namespace

void joinJob() {
    if (jobTried) return;
    jobTried = true;
    job = CreateJobObjectA(nullptr, nullptr);
    if (!job) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        CloseHandle(job);
        job = nullptr;
    }
}

namespace {

// The shared header reports failures as negated errno values, which the
// engine prints with strerror: the system's codes are told in those terms.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_EXE_FORMAT: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INSUFFICIENT_BUFFER: return ENAMETOOLONG;
    case ERROR_NO_PROC_SLOTS:
    case ERROR_MAX_THRDS_REACHED:
    case ERROR_NOT_ENOUGH_QUOTA: return EAGAIN;
    default: return EINVAL;
    }
}

char exePath[MAX_PATH * 4];
int exePathError = -1;  // -1: not read yet, 0: read, otherwise the error

void readOwnExecutablePath() {
    if (exePathError != -1) return;
    const DWORD n = GetModuleFileNameA(nullptr, exePath, sizeof exePath);
    if (n == 0)
        exePathError = int(GetLastError());
    else if (n >= sizeof exePath)
        exePathError = ERROR_INSUFFICIENT_BUFFER;
    else
        exePathError = 0;
}

// One argument as the C runtime of the child splits its command line:
// quoted, with the backslashes before a quote doubled.
bool appendArgument(char* line, std::size_t capacity, std::size_t& used, const char* argument) {
    auto put = [&](char ch) {
        if (used + 1 >= capacity) return false;
        line[used++] = ch;
        return true;
    };
    if (used > 0 && !put(' ')) return false;
    if (!put('"')) return false;
    for (const char* p = argument;; p++) {
        std::size_t backslashes = 0;
        while (*p == '\\') {
            backslashes++;
            p++;
        }
        if (!*p) {
            for (std::size_t i = 0; i < backslashes * 2; i++)
                if (!put('\\')) return false;
            break;
        }
        if (*p == '"') {
            for (std::size_t i = 0; i < backslashes * 2 + 1; i++)
                if (!put('\\')) return false;
        } else {
            for (std::size_t i = 0; i < backslashes; i++)
                if (!put('\\')) return false;
        }
        if (!put(*p)) return false;
    }
    if (!put('"')) return false;
    line[used] = 0;
    return true;
}

std::atomic<void (*)()> terminationCleanup{nullptr};
std::atomic_flag terminationCleanupStarted = ATOMIC_FLAG_INIT;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (!terminationCleanupStarted.test_and_set())
            if (void (*cleanup)() = terminationCleanup.load()) cleanup();
        ExitProcess(STATUS_CONTROL_C_EXIT);
    default:
        return FALSE;
    }
}

// The parent's process handle, watched by a thread of the child's: the
// fall-back where the job could not take the parent, and a second guard
// where it could.
DWORD WINAPI watchParent(void* parent) {
    WaitForSingleObject(static_cast<HANDLE>(parent), INFINITE);
    TerminateProcess(GetCurrentProcess(), 1);
    return 0;
}

ULONGLONG creationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

int spawnWithHandles(const char* path, const char* const* argv, HANDLE input, HANDLE output, HANDLE error,
                     HANDLE* process) {
    char line[32768];
    std::size_t used = 0;
    line[0] = 0;
    for (const char* const* a = argv; *a; a++)
        if (!appendArgument(line, sizeof line, used, *a)) return -ENAMETOOLONG;
    // The three handles are the only ones the child gets, however many of
    // ours are inheritable; each may be inheritable for this start only.
    HANDLE passed[3] = {input, output, error};
    const DWORD passedBytes = error == output ? 2 * sizeof(HANDLE) : sizeof passed;
    SIZE_T attributeBytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeBytes);
    alignas(16) unsigned char attributeSpace[256];
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeSpace);
    bool listed = attributeBytes <= sizeof attributeSpace &&
                  InitializeProcThreadAttributeList(attributes, 1, 0, &attributeBytes) &&
                  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, passed, passedBytes,
                                            nullptr, nullptr);
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = listed ? sizeof startup : sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION started{};
    const DWORD flags = CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL ok = CreateProcessA(path, line, nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                   &startup.StartupInfo, &started);
    const DWORD failure = GetLastError();
    if (listed) DeleteProcThreadAttributeList(attributes);
    if (!ok) return -errnoOf(failure);
    CloseHandle(started.hThread);
    *process = started.hProcess;
    return int(started.dwProcessId);
}

HANDLE openNullDevice(bool forWriting) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA("NUL", forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inheritable, OPEN_EXISTING, 0, nullptr);
}

int spawnProcess(const char* path, const char* const* argv) {
    // Standard input, output and error on the null device.
    const HANDLE input = openNullDevice(false);
    const HANDLE output = openNullDevice(true);
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
        return -errnoOf(error);
    }
    HANDLE process = nullptr;
    const int pid = spawnWithHandles(path, argv, input, output, output, &process);
    CloseHandle(input);
    CloseHandle(output);
    if (pid > 0) addChild(pid, process);
    return pid;
}

const char* ownExecutablePath() {
    readOwnExecutablePath();
    return exePathError == 0 ? exePath : nullptr;
}

int startChildProcess(const char* programName, int sharedId, int index) {
    joinJob();
    const char* path = ownExecutablePath();
    if (!path) return -errnoOf(DWORD(exePathError));
    char idText[16], indexText[16];
    std::snprintf(idText, sizeof idText, "%d", sharedId);
    std::snprintf(indexText, sizeof indexText, "%d", index);
    const char* name = programName && *programName ? programName : "zorv";
    const char* const argv[] = {name, "child", idText, indexText, nullptr};
    return spawnProcess(path, argv);
}

int becomeChild() {
    const int parent = parentProcessId();
    if (parent <= 0) return -1;
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(parent));
    if (!process) return -1;
    // A process with our parent's id that started after us took over the
    // id of a parent that has ended already.
    const ULONGLONG parentStart = creationTime(process), ownStart = creationTime(GetCurrentProcess());
    if (parentStart == 0 || ownStart == 0 || parentStart > ownStart || hasEnded(process)) {
        CloseHandle(process);
        return -1;
    }
    const HANDLE watcher = CreateThread(nullptr, 64 * 1024, watchParent, process, 0, nullptr);
    if (!watcher) {
        CloseHandle(process);
        return -1;
    }
    CloseHandle(watcher);
    return parent;
}

void lowerOwnPriority() {
    // Below the parent, but an ordinary class: a child that holds what the
    // parent waits for still gets its turn on a busy machine, which the
    // idle class promises only after seconds of starvation.
    SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
}

void reapEndedChildren() {
    AcquireSRWLockExclusive(&childrenLock);
    for (Child& c : children)
        if (c.process && hasEnded(c.process)) {
            CloseHandle(c.process);
            c = Child{};
        }
    ReleaseSRWLockExclusive(&childrenLock);
}

bool killChildProcess(int pid) {
    const HANDLE process = handleOf(pid);
    if (!process) return false;
    if (hasEnded(process)) {
        dropChild(pid);
        return false;
    }
    TerminateProcess(process, 1);
    return true;
}

bool endChildProcess(int pid, int timeoutMs) { return endChildProcesses(&pid, 1, timeoutMs); }

bool endChildProcesses(const int* pids, int count, int timeoutMs) {
    for (int i = 0; i < count; i++)
        if (const HANDLE process = handleOf(pids[i])) TerminateProcess(process, 1);
    const ULONGLONG start = GetTickCount64();
    bool all = true;
    for (int i = 0; i < count; i++) {
        const HANDLE process = handleOf(pids[i]);
        if (!process) continue;
        const ULONGLONG spent = GetTickCount64() - start;
        const DWORD left = spent >= ULONGLONG(timeoutMs) ? 0 : DWORD(ULONGLONG(timeoutMs) - spent);
        if (WaitForSingleObject(process, left) == WAIT_TIMEOUT)
            all = false;  // kept for reapEndedChildren
        else
            dropChild(pids[i]);
    }
    return all;
}

bool childProcessAlive(int pid) {
    const HANDLE process = handleOf(pid);
    if (!process) return false;
    if (!hasEnded(process)) return true;
    dropChild(pid);
    return false;
}

int ownProcessId() { return int(GetCurrentProcessId()); }

int parentProcessId() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    int parent = -1;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == self) {
            parent = int(entry.th32ParentProcessID);
            break;
        }
    CloseHandle(snapshot);
    return parent;
}

// The console's Ctrl+C, Ctrl+Break and close: Windows' termination signals.
void onTerminationSignals(void (*cleanup)()) {
    terminationCleanup.store(cleanup);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void atNormalExit(void (*cleanup)()) { std::atexit(cleanup); }

}  // namespace platform
