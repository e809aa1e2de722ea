#include "platform/console.h"
#include "platform/console_bytes.h"

#include <cstring>

namespace platform {

// One write for the line and its end where it fits, so that lines from
// several writers never interleave.
void writeLine(const char* text, std::size_t len) {
    char line[4096];
    if (len < sizeof line) {
        std::memcpy(line, text, len);
        line[len] = '\n';
        writeAllOutput(line, len + 1);
    } else {
        writeAllOutput(text, len);
        writeAllOutput("\n", 1);
    }
}

}  // namespace platform
