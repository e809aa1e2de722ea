#include "platform/termination_notice.h"

#include <signal.h>

#include <atomic>

namespace platform {

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr const char* SignalNames[] = {"TERM", "INT", "HUP"};

std::atomic<void (*)(const char*)> noticeHook{nullptr};
struct sigaction previousActions[3];
std::atomic_flag noticeGiven = ATOMIC_FLAG_INIT;

extern "C" void onSignal(int signal, siginfo_t* info, void* context) {
    int which = 0;
    while (which < 2 && Signals[which] != signal) which++;
    if (!noticeGiven.test_and_set()) {
        if (void (*notice)(const char*) = noticeHook.load()) notice(SignalNames[which]);
    }
    // SA_RESETHAND has put the default action back. A handler that was
    // there before runs as it would have; otherwise the signal, blocked
    // while we are here, ends us as soon as we return.
    const struct sigaction& previous = previousActions[which];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    raise(signal);
}

}  // namespace

void noticeTerminationSignals(void (*notice)(const char* signalName)) {
    static bool installed = false;
    noticeHook.store(notice);
    if (installed) return;
    installed = true;
    struct sigaction action = {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    // A second termination signal waits until the first is done.
    sigemptyset(&action.sa_mask);
    for (int s : Signals) sigaddset(&action.sa_mask, s);
    for (int i = 0; i < 3; i++) {
        if (sigaction(Signals[i], nullptr, &previousActions[i]) != 0) continue;
        // Started under nohup or in the background: whoever started us chose that.
        if (!(previousActions[i].sa_flags & SA_SIGINFO) && previousActions[i].sa_handler == SIG_IGN) continue;
        sigaction(Signals[i], &action, nullptr);
    }
}

}  // namespace platform
