// The text of a Windows error code, for the info strings that say why a
// call failed; shared by the Windows side of the platform layer only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdio>

namespace platform {

// "<call> <what>: <system text> (error <code>)", cut to capacity.
inline void describeSystemError(char* text, std::size_t capacity, const char* call, const char* what, DWORD error) {
    char message[160] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, message,
                             sizeof message, nullptr);
    while (n > 0 && (message[n - 1] == '\n' || message[n - 1] == '\r' || message[n - 1] == '.')) message[--n] = 0;
    std::snprintf(text, capacity, "%s%s%s: %s (error %lu)", call, *what ? " " : "", what,
                  n ? message : "unknown error", static_cast<unsigned long>(error));
}

// Objects of this logon session only: another user's engine never sees
// ours, and the names need no rights to the global namespace.
constexpr char ObjectNamespace[] = "Local\\";

}  // namespace platform
