// The root of the running search: the list of root moves with their order
// keys, the MultiPV ranking, the best move so far and the flags one
// iteration leaves for the clock's stop rule.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace search {

struct RootEntry {
    std::uint32_t move;  // 0 ends the list
    std::int32_t orderKey;
};

constexpr int RootListSize = 257;

struct RootList {
    int count;
    RootEntry entries[RootListSize];
};

inline RootList rootList;

// Low 16 bits a move, high 16 bits its score; the first multiPv words are
// the current top lines, best first; 0 ends the list.
inline std::uint32_t multiPvList[RootListSize];

struct RootState {
    board::Move rootBestMove = 0;
    int rootBestScore = 0;
    int prevScore = 0;     // score of the last completed iteration
    int lastDepth = 128;   // half-plies of the last completed iteration; 128 after an instant answer
    int lastTime = 0;      // elapsed ms at the end of that iteration
    // Plies of the result the answer rests on, for its final line: the last
    // finished iteration, or the stored line played, or a deeper line of
    // the move played already printed as exact; never less than a depth
    // the search has shown as done.
    int completedDepth = 0;
    // The answer's ponder move when the move played comes from a line the
    // hash tables may no longer hold (a weaker player's choice from the last
    // finished iteration); otherwise the answer follows the tables.
    bool replyFixed = false;
    board::Move reply = 0;
    int singularLevel = 0;       // singular tests the first root move passed in this iteration
    bool newBestFlag = false;    // another move than the first became best in this iteration
    bool failLowFlag = false;    // the first move or the aspiration window failed low
    bool noResearchFlag = false; // no root move was re-searched after a null-window fail high
    bool scoreDropFlag = false;  // the last iteration scored more than 50 below the one before
};

inline RootState rootState;

}  // namespace search
