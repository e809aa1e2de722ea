// The limits of one "go" command, as the command loop parsed them.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace search {

constexpr int DefaultMaxDepth = 128;
constexpr int MaxSearchMoves = 256;

struct GoLimits {
    int whiteTime = 0, blackTime = 0;
    int whiteIncrement = 0, blackIncrement = 0;
    int movesToGo = 0;
    int moveTime = 0;
    bool fixedTime = false;
    // "infinite" and "ponder": the answer waits for "stop" (or "ponderhit"),
    // whatever other limit ends the search first.
    bool infinite = false;
    bool ponder = false;
    int maxDepth = DefaultMaxDepth;  // half-plies
    std::uint64_t nodeLimit = 0;     // "nodes": the search stops after so many; 0 = none
    int mate = 0;                    // "mate": the search ends once a mate in so many moves is proven; 0 = none
    int searchMoveCount = 0;
    board::Move searchMoves[MaxSearchMoves] = {};
};

inline GoLimits goLimits;

}  // namespace search
