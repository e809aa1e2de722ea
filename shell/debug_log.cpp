#include "shell/debug_log.h"

#include <chrono>
#include <cstring>

#include "platform/append_file.h"
#include "platform/termination_notice.h"
#include "shell/output.h"
#include "shell/version.h"

namespace shell {

namespace {

constexpr std::size_t StampLength = 23;  // "YYYY-MM-DD hh:mm:ss.mmm"

void putDigits(char* out, long long value, int digits) {
    for (int i = digits - 1; i >= 0; i--) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// The time now, by hand rather than by a formatted print: the note of a
// signal is written inside its handler.
void writeStamp(char* out) {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const long long ms = (now - day).count();
    std::memcpy(out, "0000-00-00 00:00:00.000", StampLength);
    putDigits(out, int(date.year()), 4);
    putDigits(out + 5, unsigned(date.month()), 2);
    putDigits(out + 8, unsigned(date.day()), 2);
    putDigits(out + 11, ms / 3600000, 2);
    putDigits(out + 14, ms / 60000 % 60, 2);
    putDigits(out + 17, ms / 1000 % 60, 2);
    putDigits(out + 20, ms % 1000, 3);
}

void appendNote(const char* text) { appendToDebugLog('#', text, std::strlen(text)); }

// Runs inside the signal's handler, before the signal ends the engine.
void noteSignal(const char* name) {
    const int file = debugLogFile;
    if (file < 0) return;
    char note[64] = "ended by signal ";
    std::size_t length = std::strlen(note);
    for (const char* c = name; *c && length + 1 < sizeof note; c++) note[length++] = *c;
    char head[StampLength + 3];
    writeStamp(head);
    std::memcpy(head + StampLength, " # ", 3);
    platform::appendLine(file, head, sizeof head, note, length);
}

}  // namespace

void appendToDebugLog(char direction, const char* text, std::size_t length) {
    const int file = debugLogFile;
    if (file < 0) return;
    char head[StampLength + 3];
    writeStamp(head);
    head[StampLength] = ' ';
    head[StampLength + 1] = direction;
    head[StampLength + 2] = ' ';
    platform::appendLine(file, head, sizeof head, text, length);
}

void setDebugLogPath(const char* path, const char* setLine) {
    if (debugLogFile >= 0) {
        appendNote("log closed");
        const int old = debugLogFile;
        debugLogFile = -1;
        platform::closeAppendFile(old);
    }
    if (!path[0] || std::strcmp(path, "<empty>") == 0) return;
    char reason[256] = "";
    const int file = platform::openAppendFile(path, reason, sizeof reason);
    if (file < 0) {
        say("info string Debug Log File \"%.1000s\" cannot be opened: %s; logging is off", path, reason);
        return;
    }
    // After the other handlers (the clean-up of the shared objects), so
    // that the note comes first and they still run.
    platform::noticeTerminationSignals(noteSignal);
    debugLogFile = file;
    appendNote("log opened by " ZORV_ENGINE_NAME);
    logLineRead(setLine, std::strlen(setLine));
}

void noteEndOfInput() {
    static bool noted = false;
    if (noted || debugLogFile < 0) return;
    noted = true;
    appendNote("end of input");
}

}  // namespace shell
