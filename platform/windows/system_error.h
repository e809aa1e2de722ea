// The text of a Windows error code, for the info strings that say why a
// call failed; shared by the Windows side of the platform layer only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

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

// The kernel object name of name: no backslash beyond the namespace's own,
// and short enough for the object manager. False, with why in error (of
// an object of the given kind), when name cannot be one.
inline bool objectName(const char* name, char (&path)[MAX_PATH], const char* kind, char* error,
                       std::size_t capacity) {
    if (!name || !*name || std::strchr(name, '\\') || std::strchr(name, '/') ||
        std::strlen(name) + sizeof ObjectNamespace > sizeof path) {
        std::snprintf(error, capacity, "unusable %s name '%s'", kind, name ? name : "(null)");
        return false;
    }
    std::snprintf(path, sizeof path, "%s%s", ObjectNamespace, name);
    return true;
}

}  // namespace platform
