#include "platform/console.h"
#include "platform/console_bytes.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace platform {

// A thread of its own reads standard input and fills the buffer the engine
// takes its lines from. No one call tells, without blocking, whether input
// waits on every kind of standard input: a console, an anonymous pipe from
// an interface, a redirected file, and under Wine a Unix pipe (where
// PeekNamedPipe fails). A blocking ReadFile works on all of them.
namespace {

// Lines end in a bare newline on every system, the text the C library
// prints too (--help, --version, a message on standard error): its streams
// are put in binary mode before main, where it would add a carriage return.
const bool binaryStreams = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

char inputBuffer[1 << 16];
std::size_t inputStart = 0;
std::size_t inputEnd = 0;
bool inputClosed = false;

SRWLOCK lock = SRWLOCK_INIT;
CONDITION_VARIABLE arrived = CONDITION_VARIABLE_INIT;  // bytes came, or the end
CONDITION_VARIABLE drained = CONDITION_VARIABLE_INIT;  // room was made
INIT_ONCE readerStarted = INIT_ONCE_STATIC_INIT;

void compactInput() {
    if (inputStart == 0) return;
    std::memmove(inputBuffer, inputBuffer + inputStart, inputEnd - inputStart);
    inputEnd -= inputStart;
    inputStart = 0;
}

bool completeLineBuffered() {
    return std::memchr(inputBuffer + inputStart, '\n', inputEnd - inputStart) != nullptr;
}

DWORD WINAPI readInput(void*) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char chunk[4096];
    for (;;) {
        DWORD n = 0;
        const bool ok = in && in != INVALID_HANDLE_VALUE && ReadFile(in, chunk, sizeof chunk, &n, nullptr);
        // A console gives 0 bytes for an empty read after Ctrl+Z; a pipe
        // fails with a broken pipe once its writer is gone. Both end input.
        AcquireSRWLockExclusive(&lock);
        if (!ok || n == 0) {
            inputClosed = true;
            WakeAllConditionVariable(&arrived);
            ReleaseSRWLockExclusive(&lock);
            return 0;
        }
        DWORD copied = 0;
        while (copied < n) {
            compactInput();
            while (inputEnd == sizeof inputBuffer) {
                SleepConditionVariableSRW(&drained, &lock, INFINITE, 0);
                compactInput();
            }
            DWORD room = DWORD(sizeof inputBuffer - inputEnd);
            DWORD take = n - copied < room ? n - copied : room;
            std::memcpy(inputBuffer + inputEnd, chunk + copied, take);
            inputEnd += take;
            copied += take;
            WakeAllConditionVariable(&arrived);
        }
        ReleaseSRWLockExclusive(&lock);
    }
}

BOOL CALLBACK startReader(INIT_ONCE*, void*, void**) {
    const HANDLE thread = CreateThread(nullptr, 64 * 1024, readInput, nullptr, 0, nullptr);
    if (!thread) {
        AcquireSRWLockExclusive(&lock);
        inputClosed = true;
        ReleaseSRWLockExclusive(&lock);
        return TRUE;
    }
    CloseHandle(thread);
    return TRUE;
}

void ensureReader() { InitOnceExecuteOnce(&readerStarted, startReader, nullptr, nullptr); }

// The UCI stream, taken before the C library's stdout is sent elsewhere.
HANDLE uciOutput = nullptr;

HANDLE outputHandle() { return uciOutput ? uciOutput : GetStdHandle(STD_OUTPUT_HANDLE); }

}  // namespace

void writeAllOutput(const char* data, std::size_t len) {
    const HANDLE out = outputHandle();
    while (len > 0) {
        DWORD n = 0;
        const DWORD part = len > 1u << 30 ? 1u << 30 : DWORD(len);
        if (!WriteFile(out, data, part, &n, nullptr) || n == 0) return;
        data += n;
        len -= n;
    }
}

// A closed pipe shows up as a failed write here, never as a signal. What
// library code prints with printf (the prober's complaints about a table)
// must not land in the middle of the conversation: the lines go out
// through the handle kept here, and the C library's stdout to the null
// device.
void initConsole() {
    // A handle of our own: the reopening closes the one stdout had.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE own = nullptr;
    if (!out || out == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        ensureReader();
        return;
    }
    uciOutput = own;
    std::fflush(stdout);
    std::freopen("NUL", "w", stdout);
    ensureReader();
}

bool readLine(char* buffer, std::size_t capacity) {
    ensureReader();
    std::size_t length = 0;
    AcquireSRWLockExclusive(&lock);
    for (;;) {
        char* newline = static_cast<char*>(std::memchr(inputBuffer + inputStart, '\n', inputEnd - inputStart));
        const std::size_t chunkEnd = newline ? std::size_t(newline - inputBuffer) : inputEnd;
        for (std::size_t i = inputStart; i < chunkEnd; i++)
            if (length + 1 < capacity) buffer[length++] = inputBuffer[i];
        inputStart = newline ? chunkEnd + 1 : inputEnd;
        WakeAllConditionVariable(&drained);
        if (newline) {
            ReleaseSRWLockExclusive(&lock);
            if (length > 0 && buffer[length - 1] == '\r') length--;
            buffer[length] = 0;
            return true;
        }
        if (inputClosed) {
            ReleaseSRWLockExclusive(&lock);
            // A last line without its newline is a command like any other.
            const bool collected = length > 0;
            if (collected && buffer[length - 1] == '\r') length--;
            buffer[length] = 0;
            return collected;
        }
        SleepConditionVariableSRW(&arrived, &lock, INFINITE, 0);
    }
}

bool inputPending() {
    ensureReader();
    AcquireSRWLockExclusive(&lock);
    // A full buffer without a newline: a line longer than all of it, which
    // the reader cuts while the sender sends its end.
    const bool pending = inputClosed || completeLineBuffered() || inputEnd - inputStart == sizeof inputBuffer;
    ReleaseSRWLockExclusive(&lock);
    return pending;
}

bool inputExhausted() {
    AcquireSRWLockExclusive(&lock);
    const bool exhausted = inputClosed && inputStart == inputEnd;
    ReleaseSRWLockExclusive(&lock);
    return exhausted;
}

bool inputIsTerminal() {
    DWORD mode = 0;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    return GetFileType(in) == FILE_TYPE_CHAR && GetConsoleMode(in, &mode);
}

void resetInputForTests() {
    AcquireSRWLockExclusive(&lock);
    inputStart = 0;
    inputEnd = 0;
    inputClosed = false;
    WakeAllConditionVariable(&drained);
    ReleaseSRWLockExclusive(&lock);
}

}  // namespace platform
