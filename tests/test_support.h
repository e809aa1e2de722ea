// Shared set-up for the tests: the engine's constant tables, built once,
// and a position from FEN that must be accepted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "search/limits.h"
#include "search/reports.h"
#include "search/search_control.h"
#include "shell/engine_state.h"
#include "smp/split_point.h"

namespace testing_support {

// The lines fn writes to standard output, which is caught meanwhile.
std::vector<std::string> printedBy(const std::function<void()>& fn);

// Builds every constant table the engine builds at start-up (once per test binary).
void initEngineTables();

// Sets up the FEN or fails the current test.
void setPosition(const std::string& fen);

// Plays one move in coordinate text on the root, the way "position ... moves" does.
void playOnRoot(const std::string& moveText);

// Fischer random chess (the "UCI_Chess960" option) on while it lives.
struct Chess960Mode {
    Chess960Mode();
    ~Chess960Mode();

private:
    bool saved;
};

// What one command leaves for the next in the engine: the options, the
// process counts, the installed hooks, and the search's control, clock and
// limits. The in-process tests share one engine, so each must hand it on
// as it found it; every test is checked for that when it ends (a failure
// names what it left changed), and the state it found is put back.
// The board and the contents of the tables are not part of it: a test
// sets up what it reads.
class EngineState {
public:
    static EngineState now();
    void restore() const;
    // What differs from the state before, by name, with both values.
    std::vector<std::string> differencesFrom(const EngineState& before) const;

private:
    search::SearchOptions options;
    bool chess960 = false;
    std::uint32_t ttCount = 0, ttMask = 0;
    search::SearchControl control;
    search::SearchTiming timing;
    search::GoLimits goLimits;
    std::uint64_t nodeLimit = 0;
    bool moveHeld = false;
    shell::ShellState::PendingChanges pending;
    int processCount = 0, wantedProcesses = 0, processIndex = 0;
    bool isParent = true, benchOnly = false, reportsOn = true, lineWaiting = false;
    smp::ParallelState parallel;
    // The hooks the shell installs at start-up and tests install for a while.
    void (*inSearchPoll)() = nullptr;
    void (*betweenIterationsPoll)() = nullptr;
    void (*parentWaitPoll)() = nullptr;
    void (*parentLockWait)(int, std::uint32_t) = nullptr;
    void (*afterFullEvaluation)() = nullptr;
    const search::ReportSink* reportSink = nullptr;
    std::atomic<std::uint64_t>* nodeTotal = nullptr;
};

// Keeps the engine state of its construction and puts it back when it
// goes, for a test that changes options or limits on purpose.
class KeptEngineState {
public:
    KeptEngineState() : kept(EngineState::now()) {}
    ~KeptEngineState() { kept.restore(); }
    KeptEngineState(const KeptEngineState&) = delete;
    KeptEngineState& operator=(const KeptEngineState&) = delete;

private:
    EngineState kept;
};

// The Fischer random starting array of a number 0..959 as a FEN with all
// four castling rights; number 518 is the classical array.
std::string chess960StartFen(int number);

// Sets up each classical FEN, then each Fischer random one with the mode
// on, and runs body on the position.
void forEachPosition(std::span<const char* const> classical, std::span<const char* const> chess960,
                     const std::function<void(const char* fen)>& body);

// Whether the move text is legal in the FEN after the moves.
bool isLegalAfter(const std::string& fen, const std::vector<std::string>& moves, const std::string& moveText);

}  // namespace testing_support
