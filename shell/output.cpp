/*
 * Formats a message into a fixed stack buffer and passes it on with its length.
 */
#include "shell/output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/console.h"

namespace shell {

void say(const char* format, ...) {
    char line[16384];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the full length wanted: a text of 20000 characters is cut to 16383.
    std::size_t length = std::size_t(n) < sizeof line ? std::size_t(n) : sizeof line - 1;
    platform::writeLine(line, length);
}

}  // namespace shell
