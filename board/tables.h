// Constant bitboard tables: lines, masks, leaper attacks, pawn masks and the
// file and rank sets the evaluation reads. Built once at start-up by
// buildLineTables() and read-only afterwards; each process builds its own.
// Masks leave out the square itself unless said otherwise.
#pragma once

#include "board/types.h"

namespace board {

constexpr Bitboard FileA = 0x0101010101010101ULL;
constexpr Bitboard Rank1 = 0xFFULL;

constexpr Bitboard fileMask[8] = {FileA,      FileA << 1, FileA << 2, FileA << 3,
                                  FileA << 4, FileA << 5, FileA << 6, FileA << 7};
constexpr Bitboard rankMask[8] = {Rank1,       Rank1 << 8,  Rank1 << 16, Rank1 << 24,
                                  Rank1 << 32, Rank1 << 40, Rank1 << 48, Rank1 << 56};

inline Bitboard fileLine[64], rankLine[64];
inline Bitboard diagLine[64];      // same rank - file: the a1-h8 direction
inline Bitboard antiDiagLine[64];  // same rank + file: the a8-h1 direction
inline Bitboard rookLines[64], bishopLines[64], queenLines[64];
inline Bitboard bishopMask[64], rookMask[64];  // relevant occupancy of the slider lookup
inline Bitboard knightAttacks[64], kingAttacks[64];
inline Bitboard kingZone2[64];         // Chebyshev distance 1 or 2
inline Bitboard knightCheckReach[64];  // squares a knight reaches a checking square from (self included)
inline Bitboard centreDiagonal[64];    // the diagonal through the square that points to the centre

// pawnMasks[kind][square]
enum PawnMaskKind : int {
    WhitePawnAttacks = 0,
    BlackPawnAttacks = 1,
    WhitePush = 2,
    BlackPush = 3,
    WhiteFrontSpan = 4,
    BlackFrontSpan = 5,
    AdjacentSameOrBelow = 6,
    AdjacentSameOrAbove = 7,
};
inline Bitboard pawnMasks[8][64];

inline Bitboard betweenMask[64][64];  // strictly between two squares on one line, else 0
inline Bitboard lineThrough[64][64];  // the whole common line without both squares, else 0

// Indexed by file or rank.
inline Bitboard adjacentFiles[8];
inline Bitboard shelterFiles[3][8];  // the three files around a king, middle entry first inner
inline Bitboard ranksAbove[8], ranksBelow[8];
inline Bitboard filesEast[8], filesWest[8];

template <Color Us> inline Bitboard pawnAttackMask(Square s) {
    return pawnMasks[Us == White ? WhitePawnAttacks : BlackPawnAttacks][s];
}

// The square masks, lines and leaper tables.
void buildLineTables();
// The file and rank tables of the evaluation.
void buildFileRankTables();

}  // namespace board
