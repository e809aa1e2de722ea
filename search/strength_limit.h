// "UCI_LimitStrength" with "UCI_Elo": a weaker player made of the same
// search. Each move gets a node budget that grows with the rating, the
// search ranks its best few lines, and the move played is drawn among them
// with a random bonus that shrinks as the rating grows, so the engine errs
// more the lower it is set but never by more than that bonus.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace search {

constexpr int MinLimitedElo = 1350;
// The engine at full strength.
constexpr int MaxLimitedElo = 2300;

// Lines a strength-limited search ranks when it draws its move (more when
// MultiPV asks for more).
constexpr int LimitedLines = 4;

struct StrengthPlan {
    std::uint64_t nodeBudget;  // nodes of one move's search, by one process whatever "Threads" says; 0 = none
    int spread;                // the largest random bonus in centipawns
    int lines;                 // lines ranked to draw the move from; 1 = the best is played
};

StrengthPlan strengthPlanFor(int elo);

// At the start of every search: whether it plays at a limited strength
// (only a "go" does, with the option on), with the plan of the rating set
// now. Returns the lines it must rank.
int startStrengthLimit(bool playsAMove);

// A new game draws a new seed, so that two games from one position differ.
void reseedStrengthChoice();

// Called after every completed iteration (of depthPlies): the candidates
// for the move come from the last one that finished, each with the reply
// its line expects, and the budget counts from the first.
void noteCompletedIteration(int depthPlies);

// Whether the budget (not the GUI's node limit) ended the search.
bool strengthBudgetSpent();

// At the end of a limited search: the move to play, its score, the depth
// of its line and the reply it expects, taken into the root state (a deeper
// iteration cut short says nothing of the line played). Nothing changes
// when no iteration finished.
void chooseLimitedMove();

}  // namespace search
