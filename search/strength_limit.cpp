#include "search/strength_limit.h"

#include <cmath>

#include "board/make_move.h"
#include "board/position.h"
#include "platform/random_source.h"
#include "search/limits.h"
#include "search/node_count.h"
#include "search/reports.h"
#include "search/root_state.h"
#include "search/search_control.h"

namespace search {

namespace {

// Ratings and what plays at them, measured against a reference opponent at
// the same setting; between two rows the budget grows geometrically and the
// spread linearly.
struct StrengthRow {
    int elo;
    double nodes;
    int spread;
};

// The top row is the engine at full strength: its budget is no limit, only
// the point the one below grows towards.
constexpr StrengthRow strengthRows[] = {
    {1350, 300, 30}, {1500, 700, 20}, {1800, 7000, 15}, {2100, 350000, 10}, {2200, 1000000, 0}, {2300, 4000000, 0},
};
constexpr int RowCount = int(sizeof strengthRows / sizeof strengthRows[0]);
static_assert(strengthRows[0].elo == MinLimitedElo && strengthRows[RowCount - 1].elo == MaxLimitedElo);

// The plan of the running search, fixed at its start: a rating changed
// while it runs counts from the next search on.
StrengthPlan runningPlan{};
bool budgetCounts = false;  // the node limit is the plan's budget

// The candidates of the last finished iteration, best first.
struct RankedLine {
    board::Move move;
    int score;
    board::Move reply;  // the line's second move, 0 when it has none
};
RankedLine ranked[LimitedLines];
int rankedCount = 0;
int rankedDepth = 0;  // plies of the iteration they come from

// The second move of the line that starts with move, from the root.
board::Move replyTo(board::Move move) {
    const std::uint64_t nodes = board::nodeCount;  // no search work
    board::makeMoveForTurn(move);
    const board::Move reply = nextLineMove();
    board::unmakeMoveForTurn(move);
    board::nodeCount = nodes;
    return reply;
}

// xorshift64*: a small generator whose whole state is one word.
std::uint64_t randomState = 0x2545F4914F6CDD1Du;

std::uint64_t nextRandom() {
    randomState ^= randomState >> 12;
    randomState ^= randomState << 25;
    randomState ^= randomState >> 27;
    return randomState * 0x2545F4914F6CDD1Du;
}

// A bonus in [0, spread).
int randomBonus(int spread) { return spread > 0 ? int((nextRandom() >> 11) % std::uint64_t(spread)) : 0; }

// Mates and table wins count as a big edge, not as a number to beat by luck.
int comparable(int score) { return score > 2000 ? 2000 : score < -2000 ? -2000 : score; }

}  // namespace

StrengthPlan strengthPlanFor(int elo) {
    if (elo >= MaxLimitedElo) return {0, 0, 1};
    int i = 1;
    while (i < RowCount - 1 && elo > strengthRows[i].elo) i++;
    const StrengthRow& low = strengthRows[i - 1];
    const StrengthRow& high = strengthRows[i];
    const double t = elo <= low.elo ? 0.0 : double(elo - low.elo) / double(high.elo - low.elo);
    const double nodes = low.nodes * std::pow(high.nodes / low.nodes, t);
    const int spread = int(std::lround(low.spread + t * (high.spread - low.spread)));
    return {std::uint64_t(nodes + 0.5), spread, spread > 0 ? LimitedLines : 1};
}

int startStrengthLimit(bool playsAMove) {
    control.limitedStrength = options.limitStrength && playsAMove;
    rankedCount = 0;
    budgetCounts = false;
    if (!control.limitedStrength) return 1;
    runningPlan = strengthPlanFor(options.elo);
    return runningPlan.lines;
}

void reseedStrengthChoice() {
    randomState = platform::randomWord();
    if (randomState == 0) randomState = 0x2545F4914F6CDD1Du;  // the generator's one dead state
}

void noteCompletedIteration(int depthPlies) {
    if (!control.limitedStrength) return;
    rankedCount = 0;
    rankedDepth = depthPlies;
    if (control.multiPv > 1)
        for (int i = 0; i < LimitedLines && i < control.multiPv && multiPvList[i]; i++) {
            const board::Move move = board::Move(multiPvList[i] & 0xFFFF);
            ranked[rankedCount++] = {move, int(std::int16_t(multiPvList[i] >> 16)), replyTo(move)};
        }
    // The first iteration always finishes, however small the budget: from
    // here on the budget counts.
    const std::uint64_t budget = runningPlan.nodeBudget;
    if (budget && (!goLimits.nodeLimit || budget < goLimits.nodeLimit)) {
        nodeLimit = budget;
        budgetCounts = true;
    }
}

bool strengthBudgetSpent() {
    return budgetCounts && nodeTotal->load(std::memory_order_relaxed) >= runningPlan.nodeBudget;
}

void chooseLimitedMove() {
    if (!control.limitedStrength || rankedCount == 0) return;
    const int spread = runningPlan.spread;
    int chosen = 0, chosenValue = comparable(ranked[0].score) + randomBonus(spread);
    for (int i = 1; i < rankedCount; i++) {
        const int value = comparable(ranked[i].score) + randomBonus(spread);
        if (value > chosenValue) chosen = i, chosenValue = value;
    }
    rootState.rootBestMove = ranked[chosen].move;
    rootState.rootBestScore = ranked[chosen].score;
    rootState.completedDepth = rankedDepth;
    rootState.replyFixed = true;
    rootState.reply = ranked[chosen].reply;
}

}  // namespace search
