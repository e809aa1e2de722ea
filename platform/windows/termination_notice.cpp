#include "platform/termination_notice.h"

#include <windows.h>

#include <atomic>

namespace platform {

// Windows' termination signals are the console's events. Registered after
// the clean-up of onTerminationSignals, this handler is asked first; it
// gives the notice and passes the event on, so the process still ends as
// it would have.
namespace {

std::atomic<void (*)(const char*)> noticeHook{nullptr};
std::atomic_flag noticeGiven = ATOMIC_FLAG_INIT;

const char* nameOf(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return "INT";
    case CTRL_CLOSE_EVENT: return "HUP";  // the console went away
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return "TERM";
    default: return nullptr;
    }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    const char* name = nameOf(event);
    if (name && !noticeGiven.test_and_set())
        if (void (*notice)(const char*) = noticeHook.load()) notice(name);
    return FALSE;
}

}  // namespace

void noticeTerminationSignals(void (*notice)(const char* signalName)) {
    static bool installed = false;
    noticeHook.store(notice);
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace platform
