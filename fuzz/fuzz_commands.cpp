// A session of UCI lines through the command handler, one line at a time,
// as the command loop hands them over. Lines that would leave the process
// or search without end are rewritten or skipped first, so that every input
// finishes quickly and on its own. "epdline <text>" adds a line to the
// op.epd that the next "epd" reads (in a scratch directory of the run).
// After every session the engine must still answer "isready".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "search/node_count.h"
#include "search/search_control.h"
#include "shell/reports.h"
#include "search/tt.h"
#include "shell/command_text.h"
#include "shell/engine_state.h"
#include "shell/input_poll.h"
#include "shell/uci.h"

namespace {

// Lines past this many are ignored: a longer session finds nothing new but
// slows every run down.
constexpr int MaxLinesPerInput = 200;
// Leaves room for the limits appended to "go".
constexpr std::size_t MaxLineLength = shell::InputLineSize - 256;
constexpr long long MaxGoDepth = 3;
constexpr long long MaxPerftDepth = 3;
constexpr long long MaxHashMiB = 4;
constexpr int MaxEpdLines = 3;

// op.epd lives in a scratch directory, the working directory only while
// "epd" runs: libFuzzer reads its corpus by the paths it was given.
char scratchDirectory[] = "/tmp/zorv-fuzz-XXXXXX";
int homeDirectory = -1;

void makeScratchDirectory() {
    homeDirectory = open(".", O_RDONLY | O_DIRECTORY);
    if (homeDirectory < 0 || !mkdtemp(scratchDirectory)) std::abort();
}

bool runInScratchDirectory() {
    if (chdir(scratchDirectory) != 0) std::abort();
    const bool goOn = shell::handleCommand();
    if (fchdir(homeDirectory) != 0) std::abort();
    return goOn;
}

std::string epdContent;
int epdLines = 0;
bool epdFileWanted = false;

bool startsWith(const std::string& s, const char* word) {
    return s.compare(0, std::strlen(word), word) == 0;
}

std::vector<std::string> tokensOf(const std::string& s) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') i++;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ') j++;
        if (j > i) tokens.push_back(s.substr(i, j - i));
        i = j;
    }
    return tokens;
}

// "go ...": the handler reads tokens from the third character on. Any
// depth above MaxGoDepth, "infinite" and "ponder" go; a depth always ends
// the line. Two filler tokens come first: a limit word without its value,
// or the token that ends a "searchmoves" list, swallows one of them and
// the depth still counts.
std::string boundedGo(const std::string& line) {
    if (startsWith(line, "go perft ")) {
        const long long depth = std::strtoll(line.c_str() + 9, nullptr, 10);
        return depth > MaxPerftDepth ? "go perft " + std::to_string(MaxPerftDepth) : line;
    }
    const std::vector<std::string> tokens = tokensOf(line.substr(2));
    std::string out = "go";
    long long depth = 2;
    for (std::size_t i = 0; i < tokens.size(); i++) {
        const std::string& t = tokens[i];
        if (t == "infinite" || t == "ponder") continue;
        if (t == "depth") {
            if (i + 1 < tokens.size()) {
                const long long d = std::strtoll(tokens[i + 1].c_str(), nullptr, 10);
                depth = d > MaxGoDepth ? MaxGoDepth : d;
                i++;
            }
            continue;
        }
        out += ' ';
        out += t;
    }
    out += " x x depth " + std::to_string(depth);
    // "go  perft 9" comes out as "go perft 9 ...", which the handler takes
    // for a perft: bound it as one.
    return startsWith(out, "go perft ") ? boundedGo(out) : out;
}

// "setoption": a "Hash" value above MaxHashMiB clamped to it, no debug
// log, the name and value found as the engine finds them.
bool boundedSetoption(std::string& line) {
    const shell::OptionText option = shell::splitOptionLine(line);
    const std::string name(option.name);
    // A log would write wherever the input names, and slow every line.
    if (strcasecmp(name.c_str(), "Debug Log File") == 0) return false;
    if (strcasecmp(name.c_str(), "Hash") != 0) return true;
    if (std::strtoll(std::string(option.value).c_str(), nullptr, 10) > MaxHashMiB)
        line = "setoption name Hash value " + std::to_string(MaxHashMiB);
    return true;
}

// op.epd as the session's "epdline"s describe it; without any, there is none.
void writeEpdFile() {
    const std::string path = std::string(scratchDirectory) + "/op.epd";
    if (!epdFileWanted) {
        std::remove(path.c_str());
        return;
    }
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) std::abort();
    std::fwrite(epdContent.data(), 1, epdContent.size(), file);
    std::fclose(file);
}

// The line as the harness hands it over; false to skip it.
bool rewrite(std::string& line) {
    if (line.size() > MaxLineLength) line.resize(MaxLineLength);
    // Bounded in the form the engine reads it in: blanks and tabs of any
    // run are one blank, none around the line.
    line.push_back(0);
    shell::normalizeCommand(line.data());
    line.resize(std::strlen(line.c_str()));
    // The process must survive the session.
    if (line == "quit") return false;
    if (startsWith(line, "epdline")) {
        epdFileWanted = true;
        if (epdLines < MaxEpdLines && line.size() > 7) {
            epdContent.append(line, 8, std::string::npos);
            epdContent += '\n';
            epdLines++;
        }
        return false;
    }
    if (line == "epd") writeEpdFile();
    if (startsWith(line, "bench") && (line.size() == 5 || line[5] == ' ')) {
        line = "bench 1";
        return true;
    }
    if (startsWith(line, "go")) {
        line = boundedGo(line);
        return true;
    }
    // "Threads" stays: without startEngine there is no shared area, so a
    // restart changes only the process count and starts no children.
    if (startsWith(line, "setoption")) return boundedSetoption(line);
    return true;
}

// In place of the clock and the input: a search that gets as far as the
// first in-search poll is stopped there, as the hard limit or "stop" would.
// That ends each op.epd position after some thousand nodes, and takes the
// longer "go" searches through the abort path.
void stopAtFirstPoll() { shell::abortSearch(); }

// Options and flags newGame leaves alone, back to what start-up gives.
void resetSession() {
    epdContent.clear();
    epdLines = 0;
    epdFileWanted = false;
    search::control = search::SearchControl{};
    shell::engine.processCount = 1;
    shell::engine.wantedProcesses = 1;
    shell::engine.pending = {};
    shell::engine.pendingInfo[0] = 0;
    if (search::ttCount != 65536) {
        search::ttCount = 65536;
        search::ttMask = 65532;
        if (!search::createHashTables()) std::abort();
    }
    shell::newGame(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        fuzz_support::initEngineOnce();
        makeScratchDirectory();
        search::inSearchPoll = stopAtFirstPoll;
        search::reportSink = &shell::uciReports;
    }
    resetSession();
    fuzz_support::startOutput();

    std::size_t start = 0;
    int lines = 0;
    while (start < size && lines < MaxLinesPerInput) {
        std::size_t end = start;
        while (end < size && data[end] != '\n') end++;
        // Like the command loop, the handler sees a C string: it ends at a zero byte.
        std::string line(reinterpret_cast<const char*>(data + start), end - start);
        line.resize(std::strlen(line.c_str()));
        start = end + 1;
        lines++;
        if (!rewrite(line)) continue;
        std::memcpy(shell::engine.inputLine, line.c_str(), line.size() + 1);
        const bool goOn = line == "epd" ? runInScratchDirectory() : shell::handleCommand();
        if (!goOn) std::abort();  // only "quit" returns false, and it is skipped
    }
    // Whatever the session did, the engine is idle again and answers.
    if (search::control.searching) std::abort();
    std::memcpy(shell::engine.inputLine, "isready", 8);
    if (!shell::handleCommand() || !fuzz_support::outputEndsWith("readyok\n")) std::abort();
    return 0;
}
