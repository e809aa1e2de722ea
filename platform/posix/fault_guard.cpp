#include "platform/fault_guard.h"

#include <csetjmp>
#include <csignal>

namespace platform {

namespace {

constexpr int GuardedSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
constexpr int SignalCount = sizeof GuardedSignals / sizeof GuardedSignals[0];

struct sigaction previous[SignalCount];
bool installed = false;
volatile std::sig_atomic_t guarding = 0;
sigjmp_buf faultExit;

void onFault(int signal, siginfo_t* info, void* context) {
    if (guarding) {
        guarding = 0;
        siglongjmp(faultExit, 1);
    }
    // Not inside a guarded call: the handler that was there before takes
    // it, or the default action (a memory fault recurs once we return).
    for (int i = 0; i < SignalCount; i++) {
        if (GuardedSignals[i] != signal) continue;
        sigaction(signal, &previous[i], nullptr);
        if (previous[i].sa_flags & SA_SIGINFO) {
            if (previous[i].sa_sigaction) previous[i].sa_sigaction(signal, info, context);
        } else if (previous[i].sa_handler != SIG_DFL && previous[i].sa_handler != SIG_IGN) {
            previous[i].sa_handler(signal);
        } else if (signal == SIGABRT || signal == SIGFPE) {
            raise(signal);
        }
        return;
    }
}

// A stack of its own for the handler: a damaged file can send the prober
// into a recursion without end, and the fault then comes with no stack left.
alignas(64) unsigned char handlerStack[1 << 16];

void install() {
    stack_t stack = {};
    stack.ss_sp = handlerStack;
    stack.ss_size = sizeof handlerStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = onFault;
    // Not deferred: the jump leaves the handler without restoring a mask.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SignalCount; i++) sigaction(GuardedSignals[i], &action, &previous[i]);
    installed = true;
}

}  // namespace

bool runGuarded(void (*call)(void*), void* context) {
    if (!installed) install();
    // No mask saved: that would cost a system call on every probe.
    if (sigsetjmp(faultExit, 0) != 0) {
        guarding = 0;
        return false;
    }
    guarding = 1;
    call(context);
    guarding = 0;
    return true;
}

}  // namespace platform
