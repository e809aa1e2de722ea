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
    int processCount = 1;
    int requestedProcesses = 0;  // asked for by "Threads", applied at the next restart
    bool hashResized = true;     // the next restart re-creates the hash tables
    int startCount = 0;
    bool benchOnly = false;      // "zorv bench": one process, no shared objects
    bool reportsOn = true;       // searches print their info and bestmove lines
    // Resets asked for while a search ran: done once it has ended, since
    // resetting the board and the stack under it would corrupt it.
    bool newGamePending = false;
    bool restartPending = false;
    int rootFullMove = 1;        // full-move number of the root, for display only
    char inputLine[InputLineSize] = {};
    char pendingInfo[1024] = {};    // the latest currmove line, printed by the poll; empty = none
    std::uint32_t lastInfoTime = 0; // tick of the last time the poll considered printing it
};

inline ShellState engine;

}  // namespace shell
