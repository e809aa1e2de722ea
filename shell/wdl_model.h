// Win, draw and loss chances of a score, for "UCI_ShowWDL": what the engine
// made of such scores in its own games, given the material left.
#pragma once

namespace shell {

// Per mille; the three always add up to 1000.
struct WdlChances {
    int win;
    int draw;
    int loss;
};

// The chances of the side to move for a score as the search reports it
// (centipawns; beyond +-30000 a mate, and a tablebase result beyond
// +-20000 too) with material on the board (materialOnBoard's count).
WdlChances wdlFor(int score, int material);

// Both sides' men on the board as it stands: pawns 1, knights and bishops
// 3, rooks 5, queens 9; 78 at the start.
int materialOnBoard();

}  // namespace shell
