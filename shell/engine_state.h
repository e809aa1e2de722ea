// The shell's own state: role, process counts, options and the flags the
// command loop and the search share. One record per process.
#pragma once

#include <cstdint>

namespace shell {

constexpr int MaxProcesses = 16;
constexpr int InputLineSize = 65536;

struct ShellState {
    bool hasPopcnt = false;
    bool isParent = true;
    int processIndex = 0;
    int sharedId = 0;
    int processorCount = 1;
    int processCount = 1;        // processes running (fewer than wanted after a fallback)
    int wantedProcesses = 1;     // what "Threads" (or the default) asks for; each restart tries it
    int startCount = 0;
    bool benchOnly = false;      // "zorv bench": one process, no shared objects
    bool reportsOn = true;       // searches print their info and bestmove lines
    bool showWdl = false;        // "UCI_ShowWDL": lines with a score also give its win, draw and loss chances
    // Changes asked for while a search ran or held its move, applied
    // together once it has answered, since resetting the board, the stack
    // or the tables under it would corrupt it. Only the latest "Hash" and
    // "Threads" count, whatever the order they came in.
    struct PendingChanges {
        std::uint32_t ttCount = 0;  // table entries "Hash" asked for; 0: none
        int processes = 0;          // processes "Threads" asked for; 0: none
        bool newGame = false;       // "ucinewgame" or "Clear Hash": a new game with empty tables
        bool tablebasePath = false; // "SyzygyPath": load the folders of tablebasePathText
        bool clearTables = false;   // the tables' values changed: what the hash tables hold may be wrong
    } pending;
    char tablebasePathText[4096] = {};
    const char* programName = "zorv";  // argv[0], the name children are started under
    int rootFullMove = 1;        // full-move number of the root, for display only
    char inputLine[InputLineSize] = {};
    bool lineWaiting = false;       // inputLine holds a line read but not yet handled

    char pendingInfo[1024] = {};    // the latest currmove line, printed by the poll; empty = none
    std::uint32_t lastInfoTime = 0; // tick of the last time the poll considered printing it
};

inline ShellState engine;

}  // namespace shell
