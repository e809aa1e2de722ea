// "Debug Log File": every line the engine reads and writes, in order, each
// with the time (UTC, to the millisecond) and its direction, appended to a
// file a user can send with a report:
//   2027-01-03 11:43:05.123 > isready      a line read
//   2027-01-03 11:43:05.124 < readyok      a line written
//   2027-01-03 11:43:05.200 # ...          the log's own notes
#pragma once

#include <cstddef>

namespace shell {

// The log's handle while logging is on. Off, a line costs one test.
inline int debugLogFile = -1;

void appendToDebugLog(char direction, const char* text, std::size_t length);

inline void logLineRead(const char* text, std::size_t length) {
    if (debugLogFile >= 0) appendToDebugLog('>', text, length);
}
inline void logLineWritten(const char* text, std::size_t length) {
    if (debugLogFile >= 0) appendToDebugLog('<', text, length);
}

// Closes the log open now, then opens path, unless it is empty or
// "<empty>"; one that cannot be opened is told and leaves logging off.
// setLine (the "setoption" that asked for it) is the new log's first line.
void setDebugLogPath(const char* path, const char* setLine);

// The input ended: the last note of the log, once.
void noteEndOfInput();

}  // namespace shell
