// The UCI command handler and the pieces of start-up it returns to.
#pragma once

#include "search/search_run.h"

namespace shell {

// Interprets engine.inputLine. Returns false when the engine must exit.
bool handleCommand();

// Start-up: role, constant tables, hash tables, a new game and the banner.
void startEngine(int argc, char** argv);

// Reads commands until "quit" or the end of input; returns the exit code.
int commandLoop();

// The reset of "uci", "ucinewgame", "Clear Hash" and start-up.
void newGame(bool clearHash);

// Starts the children that are missing (never started, died since the
// last look, or failed to start a second ago or more), without waiting for
// them; with settle ("isready"), also one killed a moment ago that has not
// gone yet, and then touches the parent's tables and waits a short while
// for the children to get ready, telling what is true of those that do not.
// Not during a search.
void checkChildren(bool settle);

// Ends the children and removes the engine's named objects ("quit").
void endEngine();

// A new table size ("Hash", in entries), a process count ("Threads") or a
// new game ("ucinewgame", "Clear Hash"): at once, or, while a search runs
// or holds its move, together once it has answered (applyPendingResets).
void requestHash(std::uint32_t ttCount);
void requestThreads(int processes);
void requestNewGame();
void requestTablebasePath(const char* path);
void requestClearTables();
void applyPendingResets();

// Command handlers, one file each.
void positionCommand(const char* line);
void goCommand(const char* line);
// The token part of "go": the search it asks for, not yet started.
search::SearchRequest readGoTokens(const char* line);
void setoptionCommand(const char* line);
void displayCommand();
void evalCommand();
void perftCommand(int depth);
void epdCommand();

// The depth "bench" searches to when none is given, in plies.
constexpr int BenchDepth = 11;
constexpr int BenchPositionCount = 30;
extern const char* const BenchPositions[BenchPositionCount];
void benchCommand(int depth);

}  // namespace shell
