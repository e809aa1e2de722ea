// Syzygy endgame tables, as the rest of the engine sees them: loading the
// folders "SyzygyPath" names, the win/draw/loss probe of a node, the
// ranking of the root moves, what "d" says of a position, and the table
// hits the reports count. Every process loads the same folders; the system
// maps each file once for all of them. Which files are used, and how a
// damaged one is kept out, lies behind this header.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "tablebases/table_files.h"

namespace tb {

// A win the tables prove, at ply p, scores WinValue - p: above every
// evaluation, below the mate scores, and never printed as a mate.
constexpr int WinValue = 29000;
// Outcomes from the side to move's view; Failed when the tables do not know.
enum Outcome : int { Loss = -2, BlessedLoss = -1, Draw = 0, CursedWin = 1, Win = 2, Failed = 99 };

// Whether the engine was built with the prober at all.
bool available();

struct Options {
    int probeDepth = 1;   // "SyzygyProbeDepth", plies
    bool rule50 = true;   // "Syzygy50MoveRule"
    int probeLimit = 7;   // "SyzygyProbeLimit", men
};
inline Options options;

// Men at most for a probe: the largest table loaded, capped by the limit;
// 0 while no table is loaded or probing is off. The search reads this first.
inline int probeMen = 0;
// The largest table loaded, in men.
inline int largest = 0;

// ---- Loading (not during a search).

// Loads the tables of path (folders separated by the system's separator
// of a list of them, ':' on POSIX systems; "" or "<empty>"
// means none) in place of what was loaded before, and says what it found:
// the counts are of the files the prober uses, and every file it would not
// use is named in the problems.
// With vetFirst (the parent), every table is first opened in a copy of
// the process, and one that breaks it is left out. Whenever a file is left
// out, the path loaded is a private folder of links to the others.
FolderScan load(const char* path, bool vetFirst);
// "<program> isolated <entry>": the program started where the system
// cannot copy a running process, to open the tables for the loading
// above (with the board's tables built). Returns the program's exit
// status.
bool isIsolatedEntry(const char* entry);
int serveIsolated(const char* entry);
// The path loaded, "" for none.
const char* loadedPath();
// Re-reads the options into probeMen (after a change of them or a load).
void applyOptions();
// "bench" never probes: on with false, back with true.
void setSuspended(bool suspended);

// ---- A node of the search.

// The current position's outcome by the WDL tables, when it has at most
// probeMen men, a fifty-move counter of 0 and no castling right; counts a
// hit when it succeeds.
Outcome probeWdl();
// The value a probe's outcome gives at the current ply (the fifty-move rule
// applied as "Syzygy50MoveRule" says).
int valueOf(Outcome outcome, int ply);

// Probes that faulted in a damaged file since the last call (their
// materials are searched without tables from then on).
int takeNewFaults();

// ---- The root.

// The root's moves ranked by the tables (by distance to zeroing, by win,
// draw or loss where a DTZ table is missing): of the count moves, those of
// the best rank stay, in their order, and count becomes how many. False,
// with the moves untouched, when the tables do not cover the root (more
// men than probed, a castling right, a table missing, a failed probe).
// Also sets rootRanking.
bool rankRootMoves(board::Move* moves, int& count);

// The root as the last ranking left it: its moves' outcomes, for the
// reported scores. Active only while the root's moves were ranked.
struct RootRanking {
    bool active = false;
    int count = 0;
    board::Move moves[256] = {};
    Outcome outcomes[256] = {};
};
inline RootRanking rootRanking;

// The score a report shows for a line that starts with rootMove: the
// tables' value while the root is ranked (a mate the search found that
// agrees with them stays), else score itself.
int reportedScore(board::Move rootMove, int score);

// ---- A position described.

// What the tables say about the current position for "d": its outcome (the
// fifty-move counter counted where the DTZ table is loaded) and, with hasDtz,
// its distance to zeroing in plies, negative for the losing side. False when
// they do not cover it.
struct Description {
    Outcome wdl = Failed;
    bool hasDtz = false;
    int dtz = 0;
};
bool describe(Description& description);

// ---- Table hits.

// Table hits of this process, and the sum over every process.
std::uint64_t ownHits();
std::uint64_t allHits();
// The sum when the running search began; its hits are the growth since.
inline std::uint64_t hitsAtSearchStart = 0;
// Whether reports carry "tbhits": only while tables are loaded.
inline bool reportsHits() { return largest > 0; }
// Where a process publishes its count for the parent; the count goes on
// from what the slot holds.
void publishHitsAt(std::uint64_t* slot);
inline std::uint64_t* publishedHits = nullptr;
// The counts of every process, for the parent's sum (nullptr: only its own).
inline std::uint64_t* allPublishedHits = nullptr;
inline int publishedCount = 0;

}  // namespace tb
