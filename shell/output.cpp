#include "shell/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "shell/debug_log.h"

namespace shell {

void say(const char* format, ...) {
    char line[16384];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    std::size_t length = std::size_t(n) < sizeof line ? std::size_t(n) : sizeof line - 1;
    // Logged first: a signal that ends the engine in between leaves no
    // line out of the log that the interface received.
    logLineWritten(line, length);
    platform::writeLine(line, length);
}

bool readCommandLine(char* buffer, std::size_t capacity) {
    if (platform::readLine(buffer, capacity)) {
        logLineRead(buffer, std::strlen(buffer));
        return true;
    }
    noteEndOfInput();
    return false;
}

}  // namespace shell
