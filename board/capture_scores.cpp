#include "board/capture_scores.h"

namespace board {

namespace {

// By piece code: 0 nothing, then pawn, minor, rook, queen, king.
constexpr int victimClass[16] = {0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 4, 4, 5, 5};
// Cheaper attackers first among equal victims; the king ranks above them
// all, since it is only ever offered captures of undefended men.
constexpr int attackerRank[16] = {0, 0, 6, 6, 5, 5, 4, 4, 4, 4, 3, 3, 2, 2, 7, 7};

}  // namespace

void buildCaptureScores() {
    for (int attacker = 0; attacker < 16; attacker++)
        for (int victim = 0; victim < 16; victim++)
            captureScore[attacker][victim] = (8 * victimClass[victim] + attackerRank[attacker])
                                             << 24;
}

}  // namespace board
