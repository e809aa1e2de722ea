// Files that whole lines are appended to, for a log. Each line goes out in
// one call of the system with no buffer of ours, so a line appended is in
// the file however the process ends afterwards, a signal included.
#pragma once

#include <cstddef>

namespace platform {

// Opens path for appending, creating it when it is missing. Returns a
// handle (>= 0), or -1 with the system's reason in error.
int openAppendFile(const char* path, char* error, std::size_t errorSize);

// Appends head, then text, then a newline, in one write. Safe to call
// from a signal handler.
void appendLine(int handle, const char* head, std::size_t headLength, const char* text, std::size_t textLength);

void closeAppendFile(int handle);

}  // namespace platform
