// The block of memory every engine process maps: the node total, the
// table size for the children, and one slot per process with its flags and
// its 128 split points. Plain data at fixed offsets, the same in every
// process: no pointers (a pointer means nothing in another process), so
// the saved execution contexts and the semaphore handles of the split
// points stay in process-local arrays beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/position.h"

namespace smp {

constexpr int MaxProcesses = 16;
constexpr int SplitPointsPerProcess = 128;
constexpr int SplitEntriesPerPoint = 256;
// Scout nodes this deep or deeper are shared among the processes.
constexpr int SplitDepth = 12;

// Bits of ProcessSlot::signals.
constexpr std::int32_t AbortSignal = 2;
constexpr std::int32_t CutoffSignal = 4;

struct SplitEntry {
    std::int32_t move;
    std::int32_t stage;        // the picker stage the move came from
    std::int32_t searchDepth;  // the first search, reduced for late moves
    std::int32_t fullDepth;    // the re-search after a reduced fail high
    std::int32_t extFlags;     // the move's extension x 0x10000
    std::int32_t taken;        // a process took it
    std::int32_t taker;        // that process's index
    std::int32_t done;         // value holds the result
    std::int32_t value;        // from the node's point of view
};
static_assert(sizeof(SplitEntry) == 36);

struct SplitPoint {
    std::int32_t active;
    std::int32_t moveCount;
    std::int32_t current;
    SplitEntry entries[SplitEntriesPerPoint];
    std::int32_t depth;
    std::int32_t alpha;
    std::int32_t beta;
    std::int32_t singularExt;
    std::int32_t joined;
    std::int32_t finished;
    std::int32_t reserved0;
    std::int32_t cutoffMove;
    std::int32_t reserved1;
    unsigned char resumeArea[256];  // the owner keeps its context in its own memory
    unsigned char position[1600];   // the owner's PositionState at the node
    unsigned char board[192];       // its BoardState
    std::uint64_t history[board::KeyHistorySize];
    std::int32_t savedKillers[10];  // killers of plies k+1 .. k+5
    std::int32_t historyTop;
    std::int32_t date;
    std::int32_t lockCount;
    std::int32_t reserved2;
    unsigned char semaphoreArea[16 * 8];  // each process keeps its handles in its own memory
    unsigned char castling[8];  // a reserved word: the node's castling squares
};

struct ProcessSlot {
    std::int32_t active;
    std::int32_t signals;
    // In the reserved words of the slot: the pid of the process that works
    // in it once it is ready, 0 while there is none; and the tick of its
    // last scan for work while idle. An idle process yields work to an idle
    // lower-numbered one only while that one exists and keeps scanning.
    std::int32_t processId;
    std::int32_t heartbeat;
    SplitPoint splitPoints[SplitPointsPerProcess];
};

struct SharedArea {
    std::int64_t nodeTotal;
    std::int32_t sharedTtCount;
    // In the reserved word: 1 when every process pins itself to the
    // processor of its index (the engine was dealt one per process).
    std::int32_t pinProcesses;
    ProcessSlot slots[MaxProcesses];
};

// A block of its own beside the area, whose layout stays as it is: the
// table folders every process loads, the probe settings, and the table
// hits of each process, which only grow (a restarted child goes on from
// its predecessor's count), so the parent's sum never falls.
struct TablebaseShare {
    std::uint64_t hits[MaxProcesses];
    std::int32_t probeDepth;
    std::int32_t probeLimit;
    std::int32_t rule50;
    std::int32_t reserved;
    char path[4096];
};

// clang-format off
static_assert(offsetof(SplitPoint, entries) == 12);
static_assert(offsetof(SplitPoint, depth) == 9228);
static_assert(offsetof(SplitPoint, alpha) == 9232);
static_assert(offsetof(SplitPoint, beta) == 9236);
static_assert(offsetof(SplitPoint, singularExt) == 9240);
static_assert(offsetof(SplitPoint, joined) == 9244);
static_assert(offsetof(SplitPoint, finished) == 9248);
static_assert(offsetof(SplitPoint, cutoffMove) == 9256);
static_assert(offsetof(SplitPoint, resumeArea) == 9264);
static_assert(offsetof(SplitPoint, position) == 9520);
static_assert(offsetof(SplitPoint, board) == 11120);
static_assert(offsetof(SplitPoint, history) == 11312);
static_assert(offsetof(SplitPoint, savedKillers) == 27696);
static_assert(offsetof(SplitPoint, historyTop) == 27736);
static_assert(offsetof(SplitPoint, date) == 27740);
static_assert(offsetof(SplitPoint, lockCount) == 27744);
static_assert(offsetof(SplitPoint, semaphoreArea) == 27752);
static_assert(offsetof(SplitPoint, castling) == 27880);
static_assert(sizeof(SplitPoint) == 27888);
static_assert(offsetof(ProcessSlot, processId) == 8);
static_assert(offsetof(ProcessSlot, heartbeat) == 12);
static_assert(offsetof(SharedArea, pinProcesses) == 12);
static_assert(offsetof(ProcessSlot, splitPoints) == 16);
static_assert(sizeof(ProcessSlot) == 3569680);
static_assert(offsetof(SharedArea, slots) == 16);
static_assert(sizeof(SharedArea) == 57114896);
// clang-format on
static_assert(sizeof(board::PositionState) <= sizeof(SplitPoint::position));
static_assert(sizeof(board::BoardState) == sizeof(SplitPoint::board));

}  // namespace smp
