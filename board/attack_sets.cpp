/*
 * Fills attacks and kingBlockers of the current record, one colour at a time, from the placement
 * and the slider attacks already stored there. The two-colour call returns at once when evalKey
 * matches key; otherwise it clears evalKey and runs both passes.
 */
#include "board/attack_sets.h"

#include "board/bitboard.h"
#include "board/tables.h"

namespace board {

template <Color Us>
void computeAttackSets() {
    constexpr Color Them = ~Us;
    PositionState& rec = *current;
    const Bitboard* bb = placement.pieceBB;
    const Bitboard pawns = bb[pieceOf<Us>(WhitePawn)];
    constexpr Bitboard NotFileA = ~fileMask[0], NotFileH = ~fileMask[7];
    // The file masks stop captures from wrapping round the edge: a white pawn on h4 (31) shifted
    // by 9 would land on a6 (40).
    Bitboard a = Us == White ? ((pawns & NotFileH) << 9) | ((pawns & NotFileA) << 7)
                             : ((pawns & NotFileH) >> 7) | ((pawns & NotFileA) >> 9);
    a |= kingAttacks[lowestSquare(bb[pieceOf<Us>(WhiteKing)])];
    for (Bitboard knights = bb[pieceOf<Us>(WhiteKnight)]; knights;)
        a |= knightAttacks[popLowest(knights)];

    const Bitboard queens = bb[pieceOf<Us>(WhiteQueen)];
    const Bitboard diagonal = bb[pieceOf<Us>(WhiteLightBishop)] | bb[pieceOf<Us>(WhiteDarkBishop)] | queens;
    const Bitboard straight = bb[pieceOf<Us>(WhiteRook)] | queens;
    for (Bitboard sliders = diagonal | straight; sliders;) a |= rec.sliderAttacks[popLowest(sliders)];
    rec.attacks[Us] = a;

    // A slider pins (or holds for a discovered check) the single man of
    // either colour between it and the enemy king on a line of its kind.
    const Square king = lowestSquare(bb[pieceOf<Them>(WhiteKing)]);
    const Bitboard occupied = bb[White] | bb[Black];
    Bitboard blockers = 0;
    for (Bitboard aimed = (diagonal & bishopLines[king]) | (straight & rookLines[king]); aimed;) {
        const Bitboard between = betweenMask[popLowest(aimed)][king] & occupied;
        // With nothing between, the slider already hits the king; with two or more men, no single
        // departure opens the line.
        if (between && !moreThanOne(between)) blockers |= between;
    }
    // Indexed by the slider's side: the set mixes pinned enemies with own men that can discover
    // check.
    rec.kingBlockers[Us] = blockers;
}

template void computeAttackSets<White>();
template void computeAttackSets<Black>();

void computeAttackSets() {
    PositionState& rec = *current;
    if (rec.evalKey == rec.key) return;
    rec.evalKey = 0;
    computeAttackSets<White>();
    computeAttackSets<Black>();
}

}  // namespace board
