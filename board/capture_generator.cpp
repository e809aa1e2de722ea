// Captures and promotions, best first by victim and attacker.
#include "board/generator_support.h"
#include "board/move_generators.h"

namespace board {

using namespace gen;

namespace {

// Pawn captures of targets in one direction, destinations ascending. The
// rank-7 pawns promote: queen always, knight only when it checks.
template <Color Us, int Step>
std::uint32_t* pawnCapturesToward(std::uint32_t* list, Bitboard pawns, Bitboard targets,
                                  Bitboard knightChecks, bool promoting) {
    constexpr int OwnPawn = pieceOf<Us>(WhitePawn);
    constexpr Bitboard edge = (Step == UpEast<Us>) ? notFileH : notFileA;
    const std::uint8_t* squares = placement.squares;
    // One shift moves all the pawns together, so s - Step gives back the origin of each.
    for (Bitboard to = shifted<Step>(pawns & edge) & targets; to;) {
        const Square s = popLowest(to);
        const int victim = squares[s];
        if (!promoting) {
            *list++ = entry(s - Step, s, captureWord(OwnPawn, victim));
            continue;
        }
        *list++ = entry(s - Step, s, QueenPromotionWord | captureWord(Empty, victim));
        if (knightChecks & bit(s))
            *list++ = entry(s - Step, s, captureWord(OwnPawn, victim), PromotionKnight);
    }
    return list;
}

}  // namespace

// Reads captureTargets and both colours' attacks from the current record, so they must be filled
// before the call. Moves are written stage by stage with their scores, not sorted, and the pawn
// stages do not test for pins.
template <Color Us>
std::uint32_t* genCaptures(std::uint32_t* list) {
    constexpr Color Them = ~Us;
    constexpr int OwnPawn = pieceOf<Us>(WhitePawn);
    const PositionState& pos = *current;
    const Bitboard* bb = placement.pieceBB;
    const Bitboard occupied = bb[White] | bb[Black];
    const Bitboard targets = pos.captureTargets & bb[Them];
    const Bitboard pawns = bb[OwnPawn];
    const Bitboard seventh = relativeRankMask<Us>(6);
    const Bitboard knightChecks = knightAttacks[kingOf<Them>()];

    // Stands outside the attacked-target test below because an en passant capture lands on an
    // empty square, which is never in targets. An epSquare of 0 means there is none.
    if (pos.epSquare) {
        for (Bitboard b = pawnAttackMask<Them>(pos.epSquare) & pawns; b;)
            *list++ = entry(popLowest(b), pos.epSquare,
                            captureWord(OwnPawn, pieceOf<Them>(WhitePawn)), EnPassantKind);
    }

    // Shifting the empty squares one rank back leaves the pawns whose next square is free. These
    // pushes are not limited by captureTargets.
    for (Bitboard b = pawns & seventh & shifted<-Up<Us>>(~occupied); b;) {
        const Square from = popLowest(b), to = from + Up<Us>;
        *list++ = entry(from, to, QueenPromotionWord);
        if (knightChecks & bit(to)) *list++ = entry(from, to, 0, PromotionKnight);
    }
    list = pawnCapturesToward<Us, UpEast<Us>>(list, pawns & seventh, targets, knightChecks, true);
    list = pawnCapturesToward<Us, UpWest<Us>>(list, pawns & seventh, targets, knightChecks, true);

    // Nothing else can take anything unless some target is attacked at all.
    if (targets & pos.attacks[Us]) {
        // Pawns on the seventh are left out because the two calls above already wrote their
        // captures. The 0 for knightChecks is not read when promoting is false.
        list = pawnCapturesToward<Us, UpEast<Us>>(list, pawns & ~seventh, targets, 0, false);
        list = pawnCapturesToward<Us, UpWest<Us>>(list, pawns & ~seventh, targets, 0, false);

        const Square king = kingOf<Us>();
        // A defended man lies in attacks[Them], so the king is not offered it.
        list = movesTo(list, king, kingAttacks[king] & targets & ~pos.attacks[Them],
                            pieceOf<Us>(WhiteKing));
        list = pieceMovesTo<Us>(list, targets);
    }
    *list = 0;
    // Points at the final 0, so its distance from the start is the number of moves.
    return list;
}

template std::uint32_t* genCaptures<White>(std::uint32_t*);
template std::uint32_t* genCaptures<Black>(std::uint32_t*);

}  // namespace board
