/*
 * Shared helpers that set up positions, capture printed output and keep tests from disturbing each
 * other through the engine's global state. A listener, registered before main runs, takes an
 * EngineState snapshot ahead of each test, compares it with a second one afterwards, fails the
 * test on a difference and puts the first one back. The position helpers build on setPosition,
 * which makes sure the tables exist before it reads the FEN.
 */
#include "tests/test_support.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <type_traits>

#include "board/castling.h"
#include "board/fen.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/move_stats.h"
#include "search/node_count.h"
#include "search/search_run.h"
#include "search/tt.h"
#include "shell/startup_tables.h"
#include "smp/process_model.h"
#include "smp/split_lock.h"

namespace testing_support {

// Redirects descriptor 1 itself to a temporary file, so output written past stdio is caught as
// well. Only text ended by a newline is returned: "a\nb" gives the single line "a", and no output
// gives an empty list.
std::vector<std::string> printedBy(const std::function<void()>& fn) {
    std::fflush(stdout);  // the test framework's buffered text stays out
    std::FILE* file = std::tmpfile();
    const int saved = dup(1);
    dup2(fileno(file), 1);
    fn();
    // Must come before descriptor 1 is put back, or text still in the buffer would go to the real
    // output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    // The duplicated descriptors share one file offset, which the writes left at the end.
    lseek(fileno(file), 0, SEEK_SET);
    char chunk[4096];
    for (ssize_t n; (n = read(fileno(file), chunk, sizeof chunk)) > 0;) text.append(chunk, std::size_t(n));
    std::fclose(file);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The evaluation hook is installed only together with the first build, so a later call does not
// overwrite a hook that a test has set.
void initEngineTables() {
    static bool built = false;
    if (!built) {
        shell::buildConstantTables();
        eval::afterFullEvaluation = search::updateGain;
    }
    built = true;
}

void setPosition(const std::string& fen) {
    initEngineTables();
    const char* error = nullptr;
    // A fatal assertion leaves only this function: after a bad FEN the test is marked failed, but
    // its caller runs on.
    ASSERT_TRUE(board::setupFromFen(fen.c_str(), &error)) << fen << ": " << error;
}

Chess960Mode::Chess960Mode() : saved(board::chess960) { board::chess960 = true; }
Chess960Mode::~Chess960Mode() { board::chess960 = saved; }

// A field added to the snapshot has to be handled here, in restore and in differencesFrom.
// Pointers, such as the shared area's, are copied as addresses; the memory behind them is not
// saved.
EngineState EngineState::now() {
    EngineState s;
    s.options = search::options;
    s.chess960 = board::chess960;
    s.ttCount = search::ttCount;
    s.ttMask = search::ttMask;
    s.control = search::control;
    s.timing = search::timing;
    s.goLimits = search::goLimits;
    s.nodeLimit = search::nodeLimit;
    // Only the fact that a move is held is recorded, not the move.
    s.moveHeld = search::holdsMove();
    const shell::ShellState& e = shell::engine;
    s.pending = e.pending;
    s.processCount = e.processCount;
    s.wantedProcesses = e.wantedProcesses;
    s.processIndex = e.processIndex;
    s.isParent = e.isParent;
    s.benchOnly = e.benchOnly;
    s.reportsOn = e.reportsOn;
    s.lineWaiting = e.lineWaiting;
    s.parallel = smp::parallel;
    s.inSearchPoll = search::inSearchPoll;
    s.betweenIterationsPoll = search::betweenIterationsPoll;
    s.parentWaitPoll = smp::parentWaitPoll;
    s.parentLockWait = smp::parentLockWait;
    s.afterFullEvaluation = eval::afterFullEvaluation;
    s.reportSink = search::reportSink;
    s.nodeTotal = search::nodeTotal;
    return s;
}

void EngineState::restore() const {
    search::options = options;
    board::chess960 = chess960;
    search::ttCount = ttCount;
    search::ttMask = ttMask;
    search::control = control;
    search::timing = timing;
    search::goLimits = goLimits;
    search::nodeLimit = nodeLimit;
    // A held move can be dropped, not made up.
    if (!moveHeld) search::dropHeldMove();
    shell::ShellState& e = shell::engine;
    e.pending = pending;
    e.processCount = processCount;
    e.wantedProcesses = wantedProcesses;
    e.processIndex = processIndex;
    e.isParent = isParent;
    e.benchOnly = benchOnly;
    e.reportsOn = reportsOn;
    e.lineWaiting = lineWaiting;
    smp::parallel = parallel;
    search::inSearchPoll = inSearchPoll;
    search::betweenIterationsPoll = betweenIterationsPoll;
    smp::parentWaitPoll = parentWaitPoll;
    smp::parentLockWait = parentLockWait;
    eval::afterFullEvaluation = afterFullEvaluation;
    search::reportSink = reportSink;
    search::nodeTotal = nodeTotal;
}

namespace {

template <typename T>
std::string shown(const T& value) {
    std::ostringstream out;
    // Function pointers would otherwise print as a bool, and character pointers as text.
    if constexpr (std::is_pointer_v<T>)
        out << reinterpret_cast<const void*>(value);
    else if constexpr (std::is_enum_v<T>)
        out << int(value);
    else
        out << +value;
    return out.str();
}

struct Differences {
    std::vector<std::string> found;
    template <typename T>
    void compare(const char* name, const T& was, const T& is) {
        // Gives lines such as "ttCount: 1024 -> 2048", the earlier value first.
        if (!(was == is)) found.push_back(std::string(name) + ": " + shown(was) + " -> " + shown(is));
    }
};

}  // namespace

// Called on the later state with the earlier one as argument; an empty result means that no listed
// field changed. A saved field missing from the list is still put back by restore, but its change
// goes unreported.
std::vector<std::string> EngineState::differencesFrom(const EngineState& before) const {
    Differences d;
    const EngineState& b = before;
#define ZORV_COMPARE(field) d.compare(#field, b.field, field)
    ZORV_COMPARE(options.multiPv);
    ZORV_COMPARE(options.ponderOption);
    ZORV_COMPARE(options.cpuTimeOption);
    ZORV_COMPARE(options.usePvHash);
    ZORV_COMPARE(options.inputIsConsole);
    ZORV_COMPARE(chess960);
    ZORV_COMPARE(ttCount);
    ZORV_COMPARE(ttMask);
    ZORV_COMPARE(control.searching);
    ZORV_COMPARE(control.stopRequested);
    ZORV_COMPARE(control.optionStop);
    ZORV_COMPARE(control.infiniteMode);
    ZORV_COMPARE(control.mode);
    ZORV_COMPARE(control.multiPv);
    // The start tick changes with every search and is only put back.
    ZORV_COMPARE(timing.hardLimit);
    ZORV_COMPARE(timing.softLimit);
    ZORV_COMPARE(timing.ownClock);
    ZORV_COMPARE(timing.ownIncrement);
    ZORV_COMPARE(goLimits.whiteTime);
    ZORV_COMPARE(goLimits.blackTime);
    ZORV_COMPARE(goLimits.whiteIncrement);
    ZORV_COMPARE(goLimits.blackIncrement);
    ZORV_COMPARE(goLimits.movesToGo);
    ZORV_COMPARE(goLimits.moveTime);
    ZORV_COMPARE(goLimits.fixedTime);
    ZORV_COMPARE(goLimits.ponder);
    ZORV_COMPARE(goLimits.maxDepth);
    ZORV_COMPARE(goLimits.nodeLimit);
    ZORV_COMPARE(goLimits.mate);
    ZORV_COMPARE(goLimits.searchMoveCount);
    ZORV_COMPARE(nodeLimit);
    ZORV_COMPARE(moveHeld);
    ZORV_COMPARE(pending.ttCount);
    ZORV_COMPARE(pending.processes);
    ZORV_COMPARE(pending.newGame);
    ZORV_COMPARE(processCount);
    ZORV_COMPARE(wantedProcesses);
    ZORV_COMPARE(processIndex);
    ZORV_COMPARE(isParent);
    ZORV_COMPARE(benchOnly);
    ZORV_COMPARE(reportsOn);
    ZORV_COMPARE(lineWaiting);
    ZORV_COMPARE(parallel.area);
    ZORV_COMPARE(parallel.processIndex);
    ZORV_COMPARE(parallel.processCount);
    ZORV_COMPARE(parallel.sharedId);
    ZORV_COMPARE(inSearchPoll);
    ZORV_COMPARE(betweenIterationsPoll);
    ZORV_COMPARE(parentWaitPoll);
    ZORV_COMPARE(parentLockWait);
    ZORV_COMPARE(afterFullEvaluation);
    ZORV_COMPARE(reportSink);
    ZORV_COMPARE(nodeTotal);
#undef ZORV_COMPARE
    return d.found;
}

namespace {

// Every test of the binary is checked: a leak fails the test that made
// it, under ctest's one process per test as well as in one process.
class EngineStateCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        // What start-up installs with the tables is no test's change.
        initEngineTables();
        before = EngineState::now();
    }
    // Runs after the fixture's TearDown, so what a test cleans up there is not reported.
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::vector<std::string> left = EngineState::now().differencesFrom(before);
        if (!left.empty()) {
            std::string text;
            for (const std::string& line : left) text += "\n  " + line;
            ADD_FAILURE() << "the test left the engine state changed (put back now):" << text;
        }
        // Done even when nothing differs, since the start tick is not compared.
        before.restore();
    }

    EngineState before;
};

// The framework takes ownership of the listener. It calls listeners in reverse order at a test's
// end, so this one, appended behind the default printer, adds its failure before the printer gives
// the test's result.
const bool stateChecked = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineStateCheck);
    return true;
}();

}  // namespace

// The usual numbering: light bishop, dark bishop, queen, the knights'
// pair among the squares left, then rook, king, rook on the last three.
std::string chess960StartFen(int number) {
    // The number must be 0 to 959, as 4 * 4 * 6 * 10 = 960. For 518 the bishops go to f and c,
    // leaving 32; 32 % 6 = 2 puts the queen on d, the third free square, leaving 5; knights {1, 3}
    // are b and g. The result is the classical rnbqkbnr.
    char back[9] = {};
    int n = number;
    back[2 * (n % 4) + 1] = 'b', n /= 4;
    back[2 * (n % 4)] = 'b', n /= 4;
    auto nthFree = [&](int k) {
        for (int i = 0; i < 8; i++)
            if (!back[i] && k-- == 0) return i;
        return -1;
    };
    back[nthFree(n % 6)] = 'q', n /= 6;
    static constexpr int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                           {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    // Both squares are looked up before either knight is placed, because the pairs count among the
    // same five free squares.
    const int first = nthFree(knights[n][0]), second = nthFree(knights[n][1]);
    back[first] = back[second] = 'n';
    // Taking the leftmost free square each time puts the king between the rooks.
    for (char man : {'r', 'k', 'r'}) back[nthFree(0)] = man;
    std::string black(back), white = black;
    for (char& c : white) c = char(c - 'a' + 'A');
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w KQkq - 0 1";
}

void forEachPosition(std::span<const char* const> classical, std::span<const char* const> chess960,
                     const std::function<void(const char* fen)>& body) {
    for (const char* fen : classical) {
        setPosition(fen);
        body(fen);
    }
    // Switched on only after the classical positions, and put back when the function returns.
    Chess960Mode mode;
    for (const char* fen : chess960) {
        setPosition(fen);
        body(fen);
    }
}

// Expects the board to stand at the root: the move's result is then record 1, which is copied over
// record 0. The ply thus stays 0 however many moves are played.
void playOnRoot(const std::string& moveText) {
    board::Move move = board::textToMove(moveText.c_str());
    board::makeMoveForTurn(move);
    board::positionStack[0] = board::positionStack[1];
    board::current = board::positionStack;
}

bool isLegalAfter(const std::string& fen, const std::vector<std::string>& moves, const std::string& moveText) {
    setPosition(fen);
    for (const std::string& m : moves) playOnRoot(m);
    eval::evaluate();
    // A text of fewer than four characters is answered with false and never parsed.
    return moveText.size() >= 4 && board::isLegalMove(board::textToMove(moveText.c_str()));
}

}  // namespace testing_support
