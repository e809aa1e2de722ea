// "setoption name <id> [value <x>]": the name is the words between "name"
// and "value", the value all that follows "value", whatever the blanks
// around them; names are compared whole and without regard to case.
#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "board/castling.h"
#include "search/search_control.h"
#include "search/search_run.h"
#include "search/strength_limit.h"
#include "tablebases/tablebases.h"
#include "search/tt.h"
#include "shell/command_text.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/uci.h"
#include "smp/tablebase_share.h"

namespace shell {

namespace {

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

// Probe settings apply at once, in every process: a running search only
// probes more or less from here on.
void tablebaseOptionsChanged() {
    tb::applyOptions();
    smp::publishTablebaseSettings();
}

// A spin option's value within its range; one outside is told.
int clampedAndTold(const char* name, const char* value, int low, int high) {
    const int asked = numberOf(value);
    const int used = asked < low ? low : asked > high ? high : asked;
    if (used != asked) say("info string %s %d is out of range %d..%d; %d is used", name, asked, low, high, used);
    return used;
}

// A check option's value: true when it begins with a "t" of either case.
bool isTrue(const char* value) { return value[0] == 't' || value[0] == 'T'; }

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
    const auto is = [&](const char* known) { return strcasecmp(name, known) == 0; };

    if (is("Hash")) {
        setHash(value);
    } else if (is("Threads")) {
        // Clamped first: "Threads 20" with 16 processes running changes
        // nothing. Always recorded: a later value replaces an earlier one
        // that still waits for the search to end.
        const int count = numberOf(value);
        requestThreads(count < 1 ? 1 : count > MaxProcesses ? MaxProcesses : count);
    } else if (is("MultiPV")) {
        const int lines = numberOf(value);
        search::options.multiPv = lines < 1 ? 1 : lines > 64 ? 64 : lines;
        // The running search ends; one in infinite mode keeps its move for "stop".
        search::optionStop();
    } else if (is("Ponder")) {
        search::options.ponderOption = isTrue(value);
    } else if (is("Clear Hash")) {
        requestNewGame();
    } else if (is("CPUTime")) {
        search::options.cpuTimeOption = isTrue(value);
    } else if (is("UCI_Chess960")) {
        // Move text and the FEN forms; the board set up stays as it is.
        board::chess960 = isTrue(value);
    } else if (is("Move Overhead")) {
        search::options.moveOverhead = clampedAndTold("Move Overhead", value, 0, 5000);
    } else if (is("UCI_LimitStrength")) {
        search::options.limitStrength = isTrue(value);
    } else if (is("UCI_Elo")) {
        search::options.elo = clampedAndTold("UCI_Elo", value, search::MinLimitedElo, search::MaxLimitedElo);
    } else if (is("UCI_ShowWDL")) {
        engine.showWdl = isTrue(value);
    } else if (is("PV Hash")) {
        search::options.usePvHash = isTrue(value);
    } else if (tb::available() && is("SyzygyPath")) {
        requestTablebasePath(value);
    } else if (tb::available() && is("SyzygyProbeDepth")) {
        const int plies = numberOf(value);
        tb::options.probeDepth = plies < 1 ? 1 : plies > 100 ? 100 : plies;
        tablebaseOptionsChanged();
    } else if (tb::available() && is("Syzygy50MoveRule")) {
        const bool rule50 = isTrue(value);
        if (rule50 != tb::options.rule50) requestClearTables();
        tb::options.rule50 = rule50;
        tablebaseOptionsChanged();
    } else if (tb::available() && is("SyzygyProbeLimit")) {
        const int men = numberOf(value);
        tb::options.probeLimit = men < 0 ? 0 : men > 7 ? 7 : men;
        tablebaseOptionsChanged();
    } else {
        say("info string unknown option: %.64s", name);
    }
}

}  // namespace shell
