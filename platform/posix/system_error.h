// The text of an errno value, for the info strings that say why a call
// failed; shared by the POSIX side of the platform layer only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace platform {

// strerror_r comes in a GNU and an XSI flavour; these overloads take either.
[[maybe_unused]] inline const char* errorString(int rc, const char* buffer) {
    return rc == 0 ? buffer : "unknown error";
}
[[maybe_unused]] inline const char* errorString(const char* text, const char*) { return text; }

// "<call> <what>: <system text>", cut to capacity.
inline void describeErrno(char* text, std::size_t capacity, const char* call, const char* what, int error) {
    char buffer[128] = "";
    std::snprintf(text, capacity, "%s%s%s: %s", call, *what ? " " : "", what,
                  errorString(strerror_r(error, buffer, sizeof buffer), buffer));
}

}  // namespace platform
