// "setoption name <id> value <x>", read the fixed-distance way: the value
// starts right after the name, " value " and nothing more.
#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "board/castling.h"
#include "search/search_control.h"
#include "search/search_run.h"
#include "search/tt.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/uci.h"

namespace shell {

namespace {

constexpr std::size_t ValueGap = 7;  // " value "

// The value of the option whose name runs over nameLength characters from
// name, or an empty text when the line ends before it.
const char* valueAfter(const char* line, const char* name, std::size_t nameLength) {
    std::size_t offset = std::size_t(name - line) + nameLength + ValueGap;
    return offset <= std::strlen(line) ? line + offset : "";
}

int numberOf(const char* text) {
    long long v = std::atoll(text);
    return v > 1000000 ? 1000000 : v < -1000000 ? -1000000 : int(v);
}

// The table size only changes once no search runs or holds its move: the
// running one probes with the size it started with.
void setHash(const char* value) {
    int mib = numberOf(value);
    mib = mib < 1 ? 1 : mib > 1024 ? 1024 : mib;
    int size = 1;
    while (size * 2 <= mib) size *= 2;
    requestHash(std::uint32_t(size) * 65536u);
}


// A check option's value: true when it begins with a "t" of either case.
bool isTrue(const char* value) { return value[0] == 't' || value[0] == 'T'; }

// The name as the GUI wrote it, for the message about an unknown one.
void reportUnknown(const char* line) {
    const char* name = strcasestr(line, " name ");
    if (!name) {
        say("info string setoption without a name");
        return;
    }
    name += 6;
    const char* end = strcasestr(name, " value");
    say("info string unknown option: %.*s", int(end ? end - name : std::ptrdiff_t(std::strlen(name))), name);
}

}  // namespace

// Option names are compared without regard to case, as UCI has it.
void setoptionCommand(const char* line) {
    const char* token = std::strchr(line, ' ');
    bool known = false;
    while (token) {
        while (*token == ' ') token++;
        if (!*token) break;
        const char* tokenEnd = std::strchr(token, ' ');
        auto named = [&](const char* word) {
            const bool match = strncasecmp(token, word, std::strlen(word)) == 0;
            known = known || match;
            return match;
        };
        if (named("Hash")) {
            setHash(valueAfter(line, token, 4));
            return;
        } else if (named("Threads")) {
            // Clamped first: "Threads 20" with 16 processes running changes
            // nothing. Always recorded: a later value replaces an earlier
            // one that still waits for the search to end.
            int value = numberOf(valueAfter(line, token, 7));
            value = value < 1 ? 1 : value > MaxProcesses ? MaxProcesses : value;
            requestThreads(value);
            return;
        } else if (named("MultiPV")) {
            const int value = numberOf(valueAfter(line, token, 7));
            search::options.multiPv = value < 1 ? 1 : value > 64 ? 64 : value;
            // The running search ends; one in infinite mode keeps its move for "stop".
            search::optionStop();
        } else if (named("Ponder")) {
            search::options.ponderOption = isTrue(valueAfter(line, token, 6));
        } else if (named("Clear")) {
            requestNewGame();
            return;
        } else if (named("CPUTime")) {
            search::options.cpuTimeOption = isTrue(valueAfter(line, token, 7));
        } else if (named("UCI_Chess960")) {
            // Move text and the FEN forms; the board set up stays as it is.
            board::chess960 = isTrue(valueAfter(line, token, 12));
        } else if (named("PV")) {
            // The option's name is two words: "PV Hash".
            search::options.usePvHash = isTrue(valueAfter(line, token, 7));
            if (tokenEnd) tokenEnd = std::strchr(tokenEnd + 1, ' ');
        }
        token = tokenEnd;
    }
    if (!known) reportUnknown(line);
}

}  // namespace shell
