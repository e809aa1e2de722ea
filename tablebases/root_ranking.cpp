// The root's moves ranked by the tables, and the scores the reports show
// for such a root.
#include "board/bitboard.h"
#include "board/position.h"
#include "tablebases/faults.h"
#include "tablebases/hits.h"
#include "tablebases/prober.h"
#include "tablebases/tablebases.h"

namespace tb {

namespace {

// A rank of the root ranking: wins within the fifty-move rule rank at the
// bound or above, losses at minus the bound or below (without the rule,
// every win and every loss does).
Outcome outcomeOfRank(int rank) {
    const int bound = options.rule50 ? 900 : 1;
    return rank >= bound ? Win : rank > 0 ? CursedWin : rank == 0 ? Draw : rank > -bound ? BlessedLoss : Loss;
}

int bestOf(const int* rank, int count) {
    int best = rank[0];
    for (int i = 1; i < count; i++)
        if (rank[i] > best) best = rank[i];
    return best;
}

// Only the moves of that rank stay, in their order.
void keepRank(board::Move* moves, int& count, const int* rank, int kept) {
    int n = 0;
    for (int i = 0; i < count; i++)
        if (rank[i] == kept) moves[n++] = moves[i];
    count = n;
}

}  // namespace

bool rankRootMoves(board::Move* moves, int& count) {
    rootRanking.active = false;
    using namespace board;
    if (!probeMen || count <= 0 || count > 256 || current->castleRights || popCount(occupancy()) > probeMen)
        return false;
    if (faulted(current->material)) return false;
    const bool repeated = isDrawByRule();
    int rank[256];
    bool byDtz = prober::rankRoot(true, repeated, options.rule50, moves, count, rank);
    if (!byDtz && !prober::rankRoot(false, repeated, options.rule50, moves, count, rank)) return false;
    countHits(unsigned(count));
    RootRanking& r = rootRanking;
    for (int i = 0; i < count; i++) {
        r.moves[i] = moves[i];
        r.outcomes[i] = outcomeOfRank(rank[i]);
    }
    r.count = count;
    const int best = bestOf(rank, count);
    keepRank(moves, count, rank, best);
    r.active = true;
    // The ranking holds every win within the fifty-move rule equal, so a
    // search that sees no mate may wander until the count forces it on.
    // Among the winning moves kept, those nearest the next reset go on.
    if (byDtz && outcomeOfRank(best) == Win && count > 1 &&
        prober::rankRoot(true, true, options.rule50, moves, count, rank))
        keepRank(moves, count, rank, bestOf(rank, count));
    return true;
}

int reportedScore(board::Move rootMove, int score) {
    const RootRanking& r = rootRanking;
    if (!r.active) return score;
    for (int i = 0; i < r.count; i++) {
        if (r.moves[i] != rootMove) continue;
        const int value = valueOf(r.outcomes[i], 1);
        // A mate the search proved says more than the tables' win.
        if ((score > 30000 && value > 0) || (score < -30000 && value < 0)) return score;
        return value;
    }
    return score;
}

}  // namespace tb
