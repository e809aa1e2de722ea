// "setoption name <id> [value <x>]": the name is the words between "name"
// and "value", the value all that follows "value", whatever the blanks
// around them; names are compared whole and without regard to case. A
// value the option cannot take is refused and told, and the option keeps
// its value; a number outside a spin option's range is clamped and told.
#include <cstddef>
#include <cstring>

#include "board/castling.h"
#include "search/search_control.h"
#include "search/search_run.h"
#include "search/strength_limit.h"
#include "tablebases/tablebases.h"
#include "search/tt.h"
#include "shell/command_text.h"
#include "shell/debug_log.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/uci.h"
#include "smp/tablebase_share.h"

namespace shell {

namespace {

// Decimal digits after an optional sign, and nothing else: "12abc", "1e3",
// "1OO" and an empty value are not numbers. One too long for any range
// stops growing, so that it is told as out of range, as sent.
bool readNumber(const char* text, long long* number) {
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    if (!*text) return false;
    long long value = 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9') return false;
        if (value < 1000000000000LL) value = value * 10 + (*text - '0');
    }
    *number = negative ? -value : value;
    return true;
}

// A spin option's new value: false (told) when the text is not a number;
// one outside low..high is clamped and told with the text as sent.
bool spinValue(const char* name, const char* value, int low, int high, int current, int* used) {
    long long asked = 0;
    if (!readNumber(value, &asked)) {
        say("info string %s \"%.200s\" is not a number; %d is kept", name, value, current);
        return false;
    }
    *used = asked < low ? low : asked > high ? high : int(asked);
    if (*used != asked) say("info string %s %.200s is out of range %d..%d; %d is used", name, value, low, high, *used);
    return true;
}

// A check option's new value: "true" or "false" in any case, or false
// (told) for any other text.
bool checkValue(const char* name, const char* value, bool current, bool* used) {
    if (equalIgnoringCase(value, "true") || equalIgnoringCase(value, "false")) {
        *used = equalIgnoringCase(value, "true");
        return true;
    }
    say("info string %s \"%.200s\" is not true or false; %s is kept", name, value, current ? "true" : "false");
    return false;
}

template <typename Apply>
void setSpin(const char* name, const char* value, int low, int high, int current, Apply apply) {
    int used = 0;
    if (spinValue(name, value, low, high, current, &used)) apply(used);
}

void setCheck(const char* name, const char* value, bool& option) {
    bool used = false;
    if (checkValue(name, value, option, &used)) option = used;
}

// The table size only changes once no search runs or holds its move: the
// running one probes with the size it started with. A size that is not a
// power of two is rounded down, and told.
void setHash(const char* value) {
    const std::uint32_t entries = engine.pending.ttCount ? engine.pending.ttCount : search::ttCount;
    int mib = 0;
    if (!spinValue("Hash", value, 1, 1024, int(entries / 65536), &mib)) return;
    int size = 1;
    while (size * 2 <= mib) size *= 2;
    if (size != mib) say("info string Hash %d MiB is not a power of two; %d is used", mib, size);
    requestHash(std::uint32_t(size) * 65536u);
}

// Probe settings apply at once, in every process: a running search only
// probes more or less from here on.
void tablebaseOptionsChanged() {
    tb::applyOptions();
    smp::publishTablebaseSettings();
}

}  // namespace

// Also called from the search's input poll: fixed buffers, no allocation.
void setoptionCommand(const char* text) {
    char line[4096];
    std::strncpy(line, text, sizeof line - 1);
    line[sizeof line - 1] = 0;
    normalizeCommand(line);
    const OptionText option = splitOptionLine(line);
    if (!option.hasName || option.name.empty()) {
        say("info string setoption without a name");
        return;
    }
    // Cut out in place: the name ends where " value" begins.
    char* name = line + (option.name.data() - line);
    name[option.name.size()] = 0;
    const char* value = option.value.empty() ? "" : option.value.data();
    const auto is = [&](const char* known) { return equalIgnoringCase(name, known); };

    if (is("Hash")) {
        setHash(value);
    } else if (is("Threads")) {
        // Clamped first: "Threads 20" with 16 processes running changes
        // nothing. Always recorded: a later value replaces an earlier one
        // that still waits for the search to end.
        const int current = engine.pending.processes ? engine.pending.processes : engine.wantedProcesses;
        setSpin("Threads", value, 1, MaxProcesses, current, requestThreads);
    } else if (is("MultiPV")) {
        setSpin("MultiPV", value, 1, 64, search::options.multiPv, [](int lines) {
            search::options.multiPv = lines;
            // The running search ends; one in infinite mode keeps its move for "stop".
            search::optionStop();
        });
    } else if (is("Ponder")) {
        setCheck("Ponder", value, search::options.ponderOption);
    } else if (is("Clear Hash")) {
        requestNewGame();
    } else if (is("CPUTime")) {
        setCheck("CPUTime", value, search::options.cpuTimeOption);
    } else if (is("UCI_Chess960")) {
        // Move text and the FEN forms; the board set up stays as it is.
        setCheck("UCI_Chess960", value, board::chess960);
    } else if (is("Move Overhead")) {
        setSpin("Move Overhead", value, 0, 5000, search::options.moveOverhead,
                [](int ms) { search::options.moveOverhead = ms; });
    } else if (is("UCI_LimitStrength")) {
        setCheck("UCI_LimitStrength", value, search::options.limitStrength);
    } else if (is("UCI_Elo")) {
        setSpin("UCI_Elo", value, search::MinLimitedElo, search::MaxLimitedElo, search::options.elo,
                [](int elo) { search::options.elo = elo; });
    } else if (is("UCI_ShowWDL")) {
        setCheck("UCI_ShowWDL", value, engine.showWdl);
    } else if (is("PV Hash")) {
        setCheck("PV Hash", value, search::options.usePvHash);
    } else if (is("Debug Log File")) {
        setDebugLogPath(value, text);
    } else if (tb::available() && is("SyzygyPath")) {
        requestTablebasePath(value);
    } else if (tb::available() && is("SyzygyProbeDepth")) {
        setSpin("SyzygyProbeDepth", value, 1, 100, tb::options.probeDepth, [](int plies) {
            tb::options.probeDepth = plies;
            tablebaseOptionsChanged();
        });
    } else if (tb::available() && is("Syzygy50MoveRule")) {
        bool rule50 = tb::options.rule50;
        if (checkValue("Syzygy50MoveRule", value, rule50, &rule50)) {
            if (rule50 != tb::options.rule50) requestClearTables();
            tb::options.rule50 = rule50;
            tablebaseOptionsChanged();
        }
    } else if (tb::available() && is("SyzygyProbeLimit")) {
        setSpin("SyzygyProbeLimit", value, 0, 7, tb::options.probeLimit, [](int men) {
            tb::options.probeLimit = men;
            tablebaseOptionsChanged();
        });
    } else {
        say("info string unknown option: %.64s", name);
    }
}

}  // namespace shell
