// The search driver of a "go" command and its parts: the root move list,
// one iteration over it, and the whole iterative deepening with its
// instant answers and its final report.
#pragma once

namespace search {

// The whole search of the root position under the running search's limits
// (search_run.cpp sets them): the instant answers, or iterative deepening
// with aspiration windows or the MultiPV ranking. true when a stop ended it.
bool think();

// Every legal root move, the best known first (searchmoves respected).
void buildRootList();

// One iteration over the root list, for the side to move of the root.
int rootSearch(int alpha, int beta, int depth);

}  // namespace search
