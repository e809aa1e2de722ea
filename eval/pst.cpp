/*
 * Fills the piece-square table with a packed middlegame and endgame score for each man on each
 * square. White's scores are sums of small rows looked up by file, rank and distance from the two
 * long diagonals; Black's are then derived from the finished White ones. buildPst has to run
 * before the table is read, and running it again gives the same result because it assigns each
 * entry afresh.
 */
#include "eval/pst.h"

#include <cstdlib>

namespace eval {

using namespace board;

namespace {

// clang-format off
// Rows indexed by file, rank, or distance from a long diagonal (0..7).
constexpr int pawnFileMg[8]   = {-20, -8, -2, 5, 5, -2, -8, -20};
constexpr int pawnRankMg[8]   = {0, -3, -2, -1, 1, 2, 3, 0};
constexpr int pawnFileEg[8]   = {-4, -6, -8, -10, -10, -8, -6, -4};
constexpr int pawnRankEg[8]   = {0, -3, -3, -2, -1, 0, 2, 0};
constexpr int knightFileMg[8] = {-26, -10, 1, 5, 5, 1, -10, -26};
constexpr int knightRankMg[8] = {-32, -10, 6, 15, 21, 19, 10, -11};
constexpr int knightDiagEg[8] = {2, 1, 0, -1, -2, -4, -7, -10};
constexpr int knightRankEg[8] = {-10, -5, -2, 1, 3, 5, 2, -3};
constexpr int knightFileEg[8] = {-4, -1, 2, 4, 4, 2, -1, -4};
constexpr int bishopDiagMg[8] = {10, 5, 1, -3, -5, -7, -8, -12};
// Shared by bishops and queens: 5 less while still on the own back rank.
constexpr int backRankMg[8]   = {-5, 0, 0, 0, 0, 0, 0, 0};
constexpr int bishopDiagEg[8] = {3, 2, 0, 0, -2, -2, -3, -3};
constexpr int rookFileMg[8]   = {-4, 0, 4, 8, 8, 4, 0, -4};
constexpr int rookRankEg[8]   = {0, 0, 0, 0, 1, 1, 1, -2};
constexpr int queenDiagMg[8]  = {3, 2, 1, 0, -2, -4, -7, -10};
constexpr int queenLineMg[8]  = {-2, 0, 1, 2, 2, 1, 0, -2};
constexpr int queenDiagEg[8]  = {1, 0, -1, -3, -4, -6, -8, -12};
constexpr int queenLineEg[8]  = {-2, 0, 1, 2, 2, 1, 0, -2};
constexpr int kingRankMg[8]   = {4, 1, -2, -5, -10, -15, -25, -35};
constexpr int kingFileMg[8]   = {40, 45, 15, -5, -5, 15, 45, 40};
constexpr int kingDiagEg[8]   = {2, 0, -2, -5, -8, -12, -20, -30};
constexpr int kingRankEg[8]   = {-30, -5, 0, 5, 10, 5, 0, -10};
constexpr int kingFileEg[8]   = {-15, 0, 10, 15, 15, 10, 0, -15};
// clang-format on

constexpr int KnightInEnemyCornerMg = -100;

}  // namespace

void buildPst() {
    for (Square s = 0; s < 64; s++) {
        int f = fileOf(s), r = rankOf(s);
        // Distances from the a1-h8 and a8-h1 diagonals. On e4, f = 4 and r = 3 give d1 = 1 and d2
        // = 0, so a knight's endgame half is 1 + 2 + 1 + 4 = 8.
        int d1 = std::abs(f - r), d2 = std::abs(f + r - 7);
        pst[WhitePawn][s] = pack(pawnFileMg[f] + pawnRankMg[r], pawnFileEg[f] + pawnRankEg[r]);
        pst[WhiteKnight][s] =
            pack(knightFileMg[f] + knightRankMg[r],
                 knightDiagEg[d1] + knightDiagEg[d2] + knightRankEg[r] + knightFileEg[f]);
        PackedScore bishop = pack(bishopDiagMg[d1] + bishopDiagMg[d2] + backRankMg[r],
                                  bishopDiagEg[d1] + bishopDiagEg[d2]);
        pst[WhiteLightBishop][s] = pst[WhiteDarkBishop][s] = bishop;
        pst[WhiteRook][s] = pack(rookFileMg[f], rookRankEg[r]);
        pst[WhiteQueen][s] = pack(
            queenDiagMg[d1] + queenDiagMg[d2] + queenLineMg[r] + queenLineMg[f] + backRankMg[r],
            queenDiagEg[d1] + queenDiagEg[d2] + queenLineEg[r] + queenLineEg[f]);
        // In the middlegame a king on g1 gets 4 + 45 = 49, on e1 4 - 5 = -1.
        pst[WhiteKing][s] = pack(kingRankMg[r] + kingFileMg[f],
                                 kingDiagEg[d1] + kingDiagEg[d2] + kingRankEg[r] + kingFileEg[f]);
    }
    // Done before Black's rows are derived, so Black knights on a1 and h1 inherit it.
    pst[WhiteKnight][A8] += KnightInEnemyCornerMg;
    pst[WhiteKnight][H8] += KnightInEnemyCornerMg;

    // Black's rows are White's on the point-reflected square, both halves negated.
    for (int p = WhitePawn; p <= WhiteKing; p += 2)
        for (Square s = 0; s < 64; s++) {
            // The reflection also swaps the wings, which is harmless only while the file rows read
            // the same from both ends.
            PackedScore w = pst[p][63 - s];
            pst[p + 1][s] = pack(-middlegameOf(w), -endgameOf(w));
        }
}

}  // namespace eval
