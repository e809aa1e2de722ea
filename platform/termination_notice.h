// A last word before a termination signal ends the process: a log notes
// how the engine ended.
#pragma once

namespace platform {

// When SIGTERM, SIGINT or SIGHUP arrives, calls notice with the signal's
// name ("TERM", "INT", "HUP"), then whatever handled the signal before (the
// clean-up of onTerminationSignals in processes.h, or the default action),
// so the process still ends as it would have. Call it after the other
// handlers are in place; a second call only replaces notice. A signal we
// were started ignoring stays ignored. notice runs inside the handler: it
// may only make async-signal-safe calls (write).
void noticeTerminationSignals(void (*notice)(const char* signalName));

}  // namespace platform
