#include "platform/fault_guard.h"

#include <windows.h>

#include <csignal>

namespace platform {

namespace {

// The builtin jump: it restores the frame, stack and instruction pointers
// only, with none of the unwinding the library's longjmp does on Windows,
// which would walk frames the fault left in no state to be walked.
void* faultExit[5];
volatile LONG guarding = 0;
DWORD guardedThread = 0;

[[noreturn]] __attribute__((noinline)) void leaveGuardedCall() { __builtin_longjmp(faultExit, 1); }

bool isFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_STACK_OVERFLOW:
        return true;
    default:
        return false;
    }
}

// The handler does not jump itself: it lets the system finish the
// exception and resume in leaveGuardedCall, on a fresh stack position below
// the fault, as if that function had been called there.
LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
    if (!guarding || GetCurrentThreadId() != guardedThread || !isFault(info->ExceptionRecord->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    guarding = 0;
    CONTEXT* context = info->ContextRecord;
#if defined(__x86_64__)
    context->Rsp = ((context->Rsp - 512) & ~DWORD64(15)) - 8;
    context->Rip = DWORD64(reinterpret_cast<void*>(&leaveGuardedCall));
#elif defined(__aarch64__)
    context->Sp = (context->Sp - 512) & ~DWORD64(15);
    context->Pc = DWORD64(reinterpret_cast<void*>(&leaveGuardedCall));
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

// An assertion in the guarded code ends in abort, which raises SIGABRT
// before it ends the process.
void onAbort(int) {
    if (guarding && GetCurrentThreadId() == guardedThread) {
        guarding = 0;
        std::signal(SIGABRT, onAbort);
        leaveGuardedCall();
    }
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

bool installed = false;

void install() {
    AddVectoredExceptionHandler(1, onException);
    std::signal(SIGABRT, onAbort);
    installed = true;
}

}  // namespace

bool runGuarded(void (*call)(void*), void* context) {
    if (!installed) install();
    if (__builtin_setjmp(faultExit) != 0) {
        guarding = 0;
        return false;
    }
    guardedThread = GetCurrentThreadId();
    guarding = 1;
    call(context);
    guarding = 0;
    return true;
}

}  // namespace platform
