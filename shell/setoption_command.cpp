// "setoption name <id> value <x>", read the fixed-distance way: the value
// starts right after the name, " value " and nothing more.
#include <cstdlib>
#include <cstring>

#include "search/search_control.h"
#include "search/search_run.h"
#include "search/tt.h"
#include "shell/engine_state.h"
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

void setHash(const char* value) {
    int mib = numberOf(value);
    mib = mib < 1 ? 1 : mib > 1024 ? 1024 : mib;
    int size = 1;
    while (size * 2 <= mib) size *= 2;
    std::uint32_t count = std::uint32_t(size) * 65536u;
    if (count == search::ttCount) return;
    search::setTableSize(count);
    engine.hashResized = true;
    requestRestart();
}

}  // namespace

void setoptionCommand(const char* line) {
    const char* token = std::strchr(line, ' ');
    while (token) {
        while (*token == ' ') token++;
        if (!*token) break;
        const char* tokenEnd = std::strchr(token, ' ');
        auto named = [&](const char* word) { return std::strncmp(token, word, std::strlen(word)) == 0; };
        if (named("Hash")) {
            if (!search::isRunning()) setHash(valueAfter(line, token, 4));
            return;
        } else if (named("Threads")) {
            // Clamped first: "Threads 20" with 16 processes running changes nothing.
            int value = numberOf(valueAfter(line, token, 7));
            value = value < 1 ? 1 : value > MaxProcesses ? MaxProcesses : value;
            if (value != engine.processCount) {
                engine.requestedProcesses = value;
                engine.hashResized = false;
                requestRestart();
                return;
            }
        } else if (named("MultiPV")) {
            search::options.multiPv = numberOf(valueAfter(line, token, 7));
            // The running search ends; one in infinite mode keeps its move for "stop".
            search::optionStop();
        } else if (named("Ponder")) {
            search::options.ponderOption = valueAfter(line, token, 6)[0] == 't';
        } else if (named("Clear")) {
            requestNewGame();
            return;
        } else if (named("CPUTime")) {
            search::options.cpuTimeOption = valueAfter(line, token, 7)[0] == 't';
        } else if (named("PV")) {
            // The option's name is two words: "PV Hash".
            search::options.usePvHash = valueAfter(line, token, 7)[0] == 't';
            if (tokenEnd) tokenEnd = std::strchr(tokenEnd + 1, ' ');
        }
        token = tokenEnd;
    }
}

}  // namespace shell
