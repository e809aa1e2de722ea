// Make and unmake a move, and the null move. Make fills the next record
// incrementally (keys, rights, counters, material index, piece-square sum,
// slider attacks); unmake restores only the placement and steps back to the
// parent record, which still holds everything else. The moves are trusted:
// they must be pseudo-legal for the side to move.
#pragma once

#include "board/position.h"

namespace board {

template <Color Us> void makeMove(Move move);
template <Color Us> void unmakeMove(Move move);

void makeNullMove();
void unmakeNullMove();

// For callers outside the search: dispatch on the side to move.
inline void makeMoveForTurn(Move move) {
    if (current->turn == White) makeMove<White>(move);
    else makeMove<Black>(move);
}

inline void unmakeMoveForTurn(Move move) {
    // After make the record on top has the other side to move.
    if ((current - 1)->turn == White) unmakeMove<White>(move);
    else unmakeMove<Black>(move);
}

}  // namespace board
