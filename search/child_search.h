// Searching one child of a null-window node: a first search, possibly
// reduced, and the re-search at full depth when a reduced one fails high.
#pragma once

#include "board/make_move.h"
#include "search/search_flags.h"
#include "search/searches.h"

namespace search {

struct MovePlan {
    int ext;          // half-plies of extension the move earns
    int searchDepth;  // the first search, reduced for late moves
    int fullDepth;    // depth - 2 + ext
};

// The re-search never skips the null move. childSkip is the node's current
// skip bit; the child gets its opposite.
template <board::Color Us>
int searchChild(board::Move move, int beta, const MovePlan& plan, int childSkip) {
    board::makeMove<Us>(move);
    const int extBits = plan.ext << ExtensionShift;
    int v = -scoutSearch<~Us>(1 - beta, plan.searchDepth, (childSkip ^ SkipNull) | ChildFlags | extBits);
    if (v >= beta && plan.searchDepth < plan.fullDepth)
        v = -scoutSearch<~Us>(1 - beta, plan.fullDepth, ChildFlags | SkipNull | extBits);
    board::unmakeMove<Us>(move);
    return v;
}

}  // namespace search
