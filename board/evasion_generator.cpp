// Moves out of check: king steps, captures of a single checker, blocks.
#include "board/generator_support.h"
#include "board/move_generators.h"

namespace board {

using namespace gen;

// Finds the checkers, then answers by their number. captureTargets steers what is listed: all ones
// asks for every kind of evasion, while a narrower set drops the quiet pawn blocks but keeps pawn
// promotions. Pins of own men are not looked up in this body.
template <Color Us>
std::uint32_t* genEvasions(std::uint32_t* list) {
    constexpr Color Them = ~Us;
    constexpr int OwnPawn = pieceOf<Us>(WhitePawn);
    constexpr int OwnKing = pieceOf<Us>(WhiteKing);
    const PositionState& pos = *current;
    const Bitboard* bb = placement.pieceBB;
    const std::uint8_t* squares = placement.squares;
    const Bitboard occupied = bb[White] | bb[Black];
    const Bitboard targets = pos.captureTargets;
    const Square king = kingOf<Us>();

    Bitboard checkers = (pawnAttackMask<Us>(king) & bb[pieceOf<Them>(WhitePawn)]) |
                        (knightAttacks[king] & bb[pieceOf<Them>(WhiteKnight)]);
    // A defended checker is in attacks[Them], which keeps the king from taking it.
    Bitboard kingMoves = kingAttacks[king] & targets & ~bb[Us] & ~pos.attacks[Them];
    for (Bitboard b = ownSliders<Them>() & queenLines[king]; b;) {
        const Square s = popLowest(b);
        if (pos.sliderAttacks[s] & bit(king)) {
            checkers |= bit(s);
            // The square behind the king on the checking line is not yet
            // in the attack set: the king itself shades it.
            kingMoves &= ~lineThrough[king][s];
        }
    }

    // No single capture or block answers two checkers, so only the king moves. The test for none
    // also keeps 0 away from lowestSquare below.
    if (!checkers || moreThanOne(checkers)) {
        list = movesTo(list, king, kingMoves, OwnKing);
        *list = 0;
        return list;
    }

    const Square checker = lowestSquare(checkers);
    const Bitboard pawns = bb[OwnPawn];
    const Bitboard seventh = relativeRankMask<Us>(6);

    // En passant removes the checker only if that is the pawn that just advanced. With a white
    // king on e4 and a black pawn arriving on d5 (35), epSquare is d6 (43), which is 35 + 8.
    if ((targets & checkers) && pos.epSquare && pos.epSquare == checker + Up<Us>) {
        for (Bitboard b = pawnAttackMask<Them>(pos.epSquare) & pawns; b;)
            *list++ = entry(popLowest(b), pos.epSquare,
                            captureWord(OwnPawn, pieceOf<Them>(WhitePawn)), EnPassantKind);
    }

    const Bitboard takers = pawnAttackMask<Them>(checker) & pawns;
    // A pawn taking on the last rank promotes, and that is written even when the checker is
    // outside captureTargets.
    if (relativeRank<Us>(rankOf(checker)) == 7) {
        for (Bitboard b = takers; b;)
            *list++ = entry(popLowest(b), checker,
                            QueenPromotionWord | captureWord(Empty, squares[checker]));
    } else if (targets & checkers) {
        for (Bitboard b = takers; b;)
            *list++ = entry(popLowest(b), checker, captureWord(OwnPawn, squares[checker]));
    }

    list = movesTo(list, king, kingMoves, OwnKing);

    const Bitboard blocks = betweenMask[king][checker];
    if (targets == ~Bitboard(0)) {
        // The squares between a checking slider and the king are empty, so a single step needs no
        // occupancy test.
        for (Bitboard b = shifted<Up<Us>>(pawns) & blocks; b;) {
            const Square to = popLowest(b), from = to - Up<Us>;
            *list++ = entry(from, to, (bit(from) & seventh) ? QueenPromotionWord : 0);
        }
        // A double step crosses a square that may be occupied, so the first step is tested: e2
        // reaches e4 only if e3 is empty.
        const Bitboard singles = shifted<Up<Us>>(pawns & relativeRankMask<Us>(1)) & ~occupied;
        for (Bitboard b = shifted<Up<Us>>(singles) & blocks; b;) {
            const Square to = popLowest(b);
            *list++ = entry(to - 2 * Up<Us>, to, 0);
        }
    } else {
        for (Bitboard b = shifted<Up<Us>>(pawns & seventh) & blocks; b;) {
            const Square to = popLowest(b);
            *list++ = entry(to - Up<Us>, to, QueenPromotionWord);
        }
    }

    // When targets holds only enemy men, the empty blocking squares drop out and just the capture
    // of the checker remains.
    const Bitboard stops = (blocks | checkers) & targets;
    list = pieceMovesTo<Us>(list, stops);
    *list = 0;
    return list;
}

template std::uint32_t* genEvasions<White>(std::uint32_t*);
template std::uint32_t* genEvasions<Black>(std::uint32_t*);

}  // namespace board
