// The tables at a scout or PV node, right after the hash cut: a win or a
// loss they prove is a bound that ends the node where the window allows,
// a draw an exact 0; each is stored with the bound it is.
#pragma once

#include "board/bitboard.h"
#include "board/position.h"
#include "search/tt.h"
#include "tablebases/tablebases.h"

namespace search {

// Whether the node probes: few enough men, a fifty-move counter of 0 (a
// table's value holds only from a reset), no castling right, and depth
// left (half-plies) unless the men are fewer than the most probed.
inline bool probesTables(int depth) {
    using namespace board;
    if (!tb::probeMen || current->halfMoveClock || current->castleRights) return false;
    const int men = popCount(occupancy());
    return men <= tb::probeMen && (men < tb::probeMen || depth >= 2 * tb::options.probeDepth);
}

// True when the tables settle the node; value is then its score.
inline bool tablebaseCut(int alpha, int beta, int depth, int& value) {
    const tb::Outcome outcome = tb::probeWdl();
    if (outcome == tb::Failed) return false;
    const int v = tb::valueOf(outcome, board::ply());
    // A proven value holds at any depth: stored deeper than this search reaches.
    const int storeDepth = depth + 12 < 127 ? depth + 12 : 127;
    const board::Move keep = board::Move(board::current->bestMove);
    if (v == 0) {
        ttStoreLower(keep, 0, storeDepth);
        ttStoreUpper(0, storeDepth);
    } else if (v > 0 && v >= beta) {
        ttStoreLower(keep, v, storeDepth);
    } else if (v < 0 && v <= alpha) {
        ttStoreUpper(v, storeDepth);
    } else {
        return false;
    }
    value = v;
    return true;
}

}  // namespace search
