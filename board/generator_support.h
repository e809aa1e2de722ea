// Helpers shared by the generators: list entries and pawn geometry seen
// from the side to move.
#pragma once

#include <cstdint>

#include "board/bitboard.h"
#include "board/capture_scores.h"
#include "board/position.h"
#include "board/tables.h"

namespace board::gen {

constexpr std::uint32_t QueenPromotionWord = 0x2100C000;
constexpr std::uint32_t DiscoveredCheckScore = 0x40000000;

inline std::uint32_t entry(Square from, Square to, std::uint32_t score, int kind = 0) {
    return score | encodeMove(from, to, kind);
}

inline std::uint32_t captureWord(int attacker, int victim) {
    return std::uint32_t(captureScore[attacker][victim]);
}

// One entry per destination, scored by what it takes (0 for an empty square).
inline std::uint32_t* movesTo(std::uint32_t* list, Square from, Bitboard destinations, int mover) {
    while (destinations) {
        const Square to = popLowest(destinations);
        *list++ = entry(from, to, captureWord(mover, placement.squares[to]));
    }
    return list;
}

// Pawn steps: forward, and the two captures toward file + 1 and file - 1.
template <Color Us>
constexpr int Up = Us == White ? 8 : -8;
template <Color Us>
constexpr int UpEast = Us == White ? 9 : -7;
template <Color Us>
constexpr int UpWest = Us == White ? 7 : -9;

template <int Step>
constexpr Bitboard shifted(Bitboard b) {
    if constexpr (Step > 0)
        return b << Step;
    else
        return b >> -Step;
}

// The pawns of b that can take toward file + 1 (East) or file - 1 (West).
constexpr Bitboard notFileH = ~(FileA << 7);
constexpr Bitboard notFileA = ~FileA;

template <Color Us>
constexpr Bitboard relativeRankMask(int rank) {
    return rankMask[relativeRank<Us>(rank)];
}

template <Color Us>
inline Bitboard ownSliders() {
    const Bitboard* bb = placement.pieceBB;
    return bb[pieceOf<Us>(WhiteLightBishop)] | bb[pieceOf<Us>(WhiteDarkBishop)] |
           bb[pieceOf<Us>(WhiteRook)] | bb[pieceOf<Us>(WhiteQueen)];
}

template <Color Us>
inline Square kingOf() {
    return lowestSquare(placement.pieceBB[pieceOf<Us>(WhiteKing)]);
}

// Knight, then bishop, rook and queen moves onto the squares of targets.
template <Color Us>
inline std::uint32_t* pieceMovesTo(std::uint32_t* list, Bitboard targets) {
    for (Bitboard b = placement.pieceBB[pieceOf<Us>(WhiteKnight)]; b;) {
        const Square from = popLowest(b);
        list = movesTo(list, from, knightAttacks[from] & targets, pieceOf<Us>(WhiteKnight));
    }
    for (Bitboard b = ownSliders<Us>(); b;) {
        const Square from = popLowest(b);
        list = movesTo(list, from, current->sliderAttacks[from] & targets, placement.squares[from]);
    }
    return list;
}

}  // namespace board::gen
