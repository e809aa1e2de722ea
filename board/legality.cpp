/*
 * Judges single moves from the placement and the current record without playing them.
 * isPseudoLegal tests whether a move code fits the position, handing castling and pawn moves to
 * their helpers, while epUncoversRank looks for the lines an en-passant capture opens on the king.
 * givesCheck and answersThreat ask what the move does from its destination. The record's attacks,
 * sliderAttacks and kingBlockers must match the placement, since they are read here and not
 * recomputed.
 */
#include "board/legality.h"

namespace board {

namespace {

template <Color Us>
bool castlingIsPseudoLegal(Move move) {
    constexpr Color Them = ~Us;
    const CastlingWing& wing = wingOfMove<Us>(move);
    return moveFrom(move) == wing.kingFrom && moveTo(move) == wing.kingTo &&
           castlingIsOpen<Us>(wing, current->castleRights, occupancy(), current->attacks[Them]);
}

template <Color Us>
bool pawnMoveIsPseudoLegal(Move move, Square from, Square to, int taken) {
    constexpr int Up = Us == White ? 8 : -8;
    const bool reachesLastRank = relativeRank<Us>(rankOf(to)) == 7;
    if (to == from + Up) return !taken && (isPromotion(move) || !reachesLastRank);
    if (to != from + 2 * Up)
        return (pawnAttackMask<Us>(from) & bit(to)) && taken &&
               (isPromotion(move) || !reachesLastRank);
    // The double step is what remains. Requiring rank index 3 for the destination forces a start
    // on the pawn's second rank: White's 12 to 28 passes, while 20 to 36 lands on index 4 and
    // fails.
    return !taken && placement.squares[from + Up] == Empty && relativeRank<Us>(rankOf(to)) == 3;
}

}  // namespace

template <Color Us>
bool isPseudoLegal(Move move) {
    constexpr Color Them = ~Us;
    const Square from = moveFrom(move), to = moveTo(move);
    const int mover = placement.squares[from];
    if (!mover || colorOf(mover) != Us) return false;
    // Before the capture tests: the king may land on its own rook's square.
    if (move & CastleFlag)
        return isCastling(move) && isKing(mover) && castlingIsPseudoLegal<Us>(move);
    const int taken = placement.squares[to];
    if (taken && (colorOf(taken) == Us || isKing(taken))) return false;
    if (isSlider(mover) && (!(queenLines[from] & bit(to)) || (betweenMask[from][to] & occupancy())))
        return false;
    // Zero means no en-passant square, so epSquare is tested before it is compared, or a move to
    // square 0 would match. This branch must precede the ordinary pawn test, which wants a man on
    // the square a pawn captures on.
    if (isEnPassant(move))
        return isPawn(mover) && current->epSquare && to == current->epSquare &&
               (pawnAttackMask<Us>(from) & bit(to));
    if (isPromotion(move) && !isPawn(mover)) return false;

    if (isPawn(mover)) return pawnMoveIsPseudoLegal<Us>(move, from, to, taken);
    if (isKnight(mover)) return knightAttacks[from] & bit(to);
    if (isSlider(mover)) return current->sliderAttacks[from] & bit(to);
    // The king is refused attacked squares here; for the other men, exposing their own king is not
    // tested in this function.
    return (kingAttacks[from] & bit(to)) && !(current->attacks[Them] & bit(to));
}

// Removes both pawns from the occupancy and looks outward from the king for enemy sliders. Despite
// the name, diagonals opened by the taken pawn count too.
template <Color Us>
bool epUncoversRank(Move move) {
    constexpr Color Them = ~Us;
    if (!isEnPassant(move)) return false;
    const Bitboard* bb = placement.pieceBB;
    const Square king = lowestSquare(bb[pieceOf<Us>(WhiteKing)]);
    // The taken pawn stands one rank behind the destination, and flipping bit 3 finds it for
    // either colour: 44 gives 36 for White, 20 gives 28 for Black.
    const Square from = moveFrom(move), to = moveTo(move), taken = to ^ 8;
    const Bitboard queens = bb[pieceOf<Them>(WhiteQueen)];
    const Bitboard straight = bb[pieceOf<Them>(WhiteRook)] | queens;
    const Bitboard diagonal =
        bb[pieceOf<Them>(WhiteLightBishop)] | bb[pieceOf<Them>(WhiteDarkBishop)] | queens;
    const Bitboard rank = rankMask[rankOf(from)];

    // Two men leave the rank at once, which a test of one pinned man cannot see: with the king on
    // a5, pawns on d5 and e5 and an enemy rook on h5, neither pawn is pinned alone.
    if ((rank & bit(king)) && (rank & straight)) {
        const Bitboard without = occupancy() & ~bit(from) & ~bit(taken);
        if (rookAttacks(king, without) & straight) return true;
    }
    // The capturing pawn cannot stand on a diagonal with the taken one,
    // and one that was pinned there is the pin test's business; only the
    // taken pawn can open a diagonal.
    if ((bishopLines[king] & bit(taken)) && (bishopLines[king] & diagonal)) {
        const Bitboard after = (occupancy() & ~bit(from) & ~bit(taken)) | bit(to);
        if (bishopAttacks(king, after) & diagonal) return true;
    }
    return false;
}

template <Color Us>
bool givesCheck(Move move) {
    constexpr Color Them = ~Us;
    const Square from = moveFrom(move), to = moveTo(move);
    const Square enemyKing = lowestSquare(placement.pieceBB[pieceOf<Them>(WhiteKing)]);
    const int mover = placement.squares[from];
    const Bitboard occupied = occupancy();

    // A blocker that leaves the line to the enemy king uncovers the slider behind it; moving along
    // that line does not. This comes before the king's early return below, so a king stepping off
    // the line is counted.
    if ((current->kingBlockers[Us] & bit(from)) && !(lineThrough[from][enemyKing] & bit(to)))
        return true;
    if (isPawn(mover)) {
        if (pawnAttackMask<Us>(to) & bit(enemyKing)) return true;
        const Bitboard lastRank = rankMask[relativeRank<Us>(7)];
        // A pawn arriving on the last rank is also tested along that rank, as a new queen or rook
        // would check: e8 against a king on h8 needs f8 and g8 empty.
        return (lastRank & bit(to)) && (lastRank & bit(enemyKing)) &&
               !(betweenMask[to][enemyKing] & occupied);
    }
    if (isKnight(mover)) return knightAttacks[enemyKing] & bit(to);
    if (isKing(mover)) return false;
    const Bitboard lines = isBishop(mover) ? bishopLines[to]
                           : isRook(mover) ? rookLines[to]
                                           : queenLines[to];
    return (lines & bit(enemyKing)) && !(betweenMask[enemyKing][to] & occupied);
}

// True when the move takes a threatened man away or brings the mover to bear on one from its new
// square. Sliders must add something new: a man they already reached from the old square does not
// count.
template <Color Us>
bool answersThreat(Move move, Bitboard threatened) {
    const Square from = moveFrom(move), to = moveTo(move);
    const int mover = placement.squares[from];
    if (threatened & bit(from)) return true;
    if (isKing(mover)) return false;
    if (isPawn(mover)) return pawnAttackMask<Us>(to) & threatened;
    if (isKnight(mover)) return knightAttacks[to] & threatened;

    const Bitboard occupied = occupancy();
    if (moreThanOne(threatened)) {
        const Bitboard reach = isBishop(mover) ? bishopAttacks(to, occupied)
                               : isRook(mover) ? rookAttacks(to, occupied)
                                               : queenAttacks(to, occupied);
        return reach & threatened & ~current->sliderAttacks[from];
    }
    // An empty set also fails moreThanOne and arrives here, so it must be turned away before
    // lowestSquare looks for a man.
    if (!threatened) return false;
    const Square target = lowestSquare(threatened);
    const Bitboard between = betweenMask[target][to];
    // Landing right next to the threatened man (nothing between) does not count.
    const bool onLine = isBishop(mover) ? (between & bishopLines[target]) != 0
                        : isRook(mover) ? (between & rookLines[target]) != 0
                                        : between != 0;
    // With a man on d4, a rook going from a1 to a4 passes if b4 and c4 are empty; a rook that
    // already reached d4 fails.
    if (!onLine || (current->sliderAttacks[from] & threatened)) return false;
    return !(between & occupied);
}

template bool isPseudoLegal<White>(Move);
template bool isPseudoLegal<Black>(Move);
template bool epUncoversRank<White>(Move);
template bool epUncoversRank<Black>(Move);
template bool givesCheck<White>(Move);
template bool givesCheck<Black>(Move);
template bool answersThreat<White>(Move, Bitboard);
template bool answersThreat<Black>(Move, Bitboard);

}  // namespace board
