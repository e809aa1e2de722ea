// The working sets of one evaluation, shared by the piece, king-safety and
// passed-pawn terms. Filled once per evaluation, then read and extended
// term by term in a fixed order: later terms read the attack sets and the
// king-attack counts that earlier ones added to.
#pragma once

#include "board/bitboard.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/pawn_hash.h"

namespace eval {

struct EvalContext {
    board::PositionState* record;
    const PawnEntry* pawnEntry;  // set by the pawn-structure step; terms before it must not read it
    board::Bitboard occupied;
    board::Bitboard men[2];
    board::Bitboard pawns[2];
    board::Bitboard kingBB[2];
    board::Square king[2];
    board::Bitboard kingZone[2];  // the squares next to each king
    // [Us]: squares neither holding a man of Us nor attacked by an enemy pawn.
    board::Bitboard area[2];
    // [Us]: area plus the enemy's men other than pawns (targets of minor pieces).
    board::Bitboard area2[2];
    // [Us]: the attack of Us on the enemy king.
    int kingAttackers[2];
    int kingAttackWeight[2];
};

// Men of one kind and colour, with both bishop codes taken together.
template <board::Color Us>
inline board::Bitboard menOfKind(int whiteCode) {
    return board::placement.pieceBB[whiteCode + Us];
}
template <board::Color Us>
inline board::Bitboard knightsOf() {
    return menOfKind<Us>(board::WhiteKnight);
}
template <board::Color Us>
inline board::Bitboard bishopsOf() {
    return menOfKind<Us>(board::WhiteLightBishop) | menOfKind<Us>(board::WhiteDarkBishop);
}
template <board::Color Us>
inline board::Bitboard rooksOf() {
    return menOfKind<Us>(board::WhiteRook);
}
template <board::Color Us>
inline board::Bitboard queensOf() {
    return menOfKind<Us>(board::WhiteQueen);
}

// Directions and ranks as seen from Us: "ahead" is toward the enemy's side.
template <board::Color Us>
constexpr board::Bitboard pawnsForward(board::Bitboard b) {
    return Us == board::White ? b << 8 : b >> 8;
}
template <board::Color Us>
constexpr board::Bitboard pawnAttackSet(board::Bitboard pawns) {
    constexpr board::Bitboard NotFileA = ~board::fileMask[0], NotFileH = ~board::fileMask[7];
    return Us == board::White ? ((pawns & NotFileH) << 9) | ((pawns & NotFileA) << 7)
                              : ((pawns & NotFileH) >> 7) | ((pawns & NotFileA) >> 9);
}
template <board::Color Us>
constexpr board::Bitboard relativeRankMask(int relativeRank) {
    return board::rankMask[board::relativeRank<Us>(relativeRank)];
}
template <board::Color Us>
inline board::Bitboard ranksAhead(int rank) {
    return Us == board::White ? board::ranksAbove[rank] : board::ranksBelow[rank];
}
template <board::Color Us>
inline board::Bitboard ranksBehind(int rank) {
    return Us == board::White ? board::ranksBelow[rank] : board::ranksAbove[rank];
}
template <board::Color Us>
inline board::Bitboard frontSpan(board::Square s) {
    return board::pawnMasks[Us == board::White ? board::WhiteFrontSpan : board::BlackFrontSpan][s];
}
template <board::Color Us>
constexpr int relativeRankOf(board::Square s) {
    return board::relativeRank<Us>(board::rankOf(s));
}

// The square of b nearest to Us's first rank, ties to the lower file; the
// mirror image of the lowest square for Black. b must not be empty.
template <board::Color Us>
inline board::Square rearmostSquare(board::Bitboard b) {
    if constexpr (Us == board::White)
        return board::lowestSquare(b);
    else
        return board::lowestSquare(__builtin_bswap64(b)) ^ 56;
}
// The square of b farthest from Us's first rank, ties to the higher file.
template <board::Color Us>
inline board::Square foremostSquare(board::Bitboard b) {
    if constexpr (Us == board::White)
        return 63 - __builtin_clzll(b);
    else
        return (63 - __builtin_clzll(__builtin_bswap64(b))) ^ 56;
}

}  // namespace eval
