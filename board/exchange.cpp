// Pins are ignored, and a slider behind a capturer joins only its own
// side's attackers, and only once nothing stands between it and the square.
#include "board/exchange.h"

#include "board/bitboard.h"
#include "board/magics.h"
#include "board/position.h"
#include "board/tables.h"

namespace board {

namespace {

constexpr int KingTaken = 15000;

// The cheapest man of colour C among attackers, in the order pawn, knight,
// bishop, rook, queen, king.
template <Color C>
bool cheapestAttacker(Bitboard attackers, Square& square, int& value) {
    const Bitboard* bb = placement.pieceBB;
    const Bitboard mine = attackers & bb[C];
    if (!mine) return false;
    const Bitboard byValue[6] = {bb[pieceOf<C>(WhitePawn)],
                                 bb[pieceOf<C>(WhiteKnight)],
                                 bb[pieceOf<C>(WhiteLightBishop)] | bb[pieceOf<C>(WhiteDarkBishop)],
                                 bb[pieceOf<C>(WhiteRook)],
                                 bb[pieceOf<C>(WhiteQueen)],
                                 bb[pieceOf<C>(WhiteKing)]};
    for (Bitboard kind : byValue)
        if (mine & kind) {
            square = lowestSquare(mine & kind);
            value = pieceValue[placement.squares[square]];
            return true;
        }
    return false;
}

// The slider of colour C that a capturer on s uncovers behind it, on the
// line from to through s; knights and kings uncover nothing.
template <Color C>
Bitboard uncovered(Square to, Square s, Bitboard occupied) {
    const Bitboard* bb = placement.pieceBB;
    const int piece = placement.squares[s];
    if (isKnight(piece) || isKing(piece)) return 0;
    const Bitboard queens = bb[pieceOf<C>(WhiteQueen)];
    const Bitboard sliders =
        (bishopLines[to] & bit(s))
            ? bb[pieceOf<C>(WhiteLightBishop)] | bb[pieceOf<C>(WhiteDarkBishop)] | queens
            : bb[pieceOf<C>(WhiteRook)] | queens;
    return queenAttacks(s, occupied | bit(to)) & lineThrough[to][s] & occupied & sliders;
}

}  // namespace

template <Color Us>
bool exchangeOk(Move move, int margin) {
    constexpr Color Them = ~Us;
    const Bitboard* bb = placement.pieceBB;
    const PositionState& pos = *current;
    const Square from = moveFrom(move), to = moveTo(move);
    const int mover = placement.squares[from];
    int exposed = pieceValue[mover];
    const int takenValue = pieceValue[placement.squares[to]];

    if (exposed - takenValue <= -margin) return true;
    if (isKing(mover) || (pos.kingBlockers[Us] & bit(from)) || isEnPassant(move) ||
        !(pos.attacks[Them] & bit(to)))
        return true;

    Bitboard occupied = (bb[White] | bb[Black]) & ~bit(from);
    const int excess = exposed - takenValue + margin;
    const Bitboard theirPawns = pawnAttackMask<Us>(to) & bb[pieceOf<Them>(WhitePawn)];
    const Bitboard theirKnights = knightAttacks[to] & bb[pieceOf<Them>(WhiteKnight)];
    if (theirPawns && excess > 90) return false;
    if ((theirPawns | theirKnights) && excess > 325) return false;
    if ((bishopAttacks(to, occupied) &
         (bb[pieceOf<Them>(WhiteLightBishop)] | bb[pieceOf<Them>(WhiteDarkBishop)])) &&
        excess > 325)
        return false;

    const Bitboard queens = bb[WhiteQueen] | bb[BlackQueen];
    const Bitboard diagonal = bb[WhiteLightBishop] | bb[BlackLightBishop] | bb[WhiteDarkBishop] |
                              bb[BlackDarkBishop] | queens;
    const Bitboard straight = bb[WhiteRook] | bb[BlackRook] | queens;
    Bitboard attackers =
        (theirPawns | (pawnAttackMask<Them>(to) & bb[pieceOf<Us>(WhitePawn)]) |
         (knightAttacks[to] & (bb[WhiteKnight] | bb[BlackKnight])) |
         (kingAttacks[to] & (bb[WhiteKing] | bb[BlackKing])) |
         (bishopAttacks(to, occupied) & diagonal) | (rookAttacks(to, occupied) & straight)) &
        occupied;

    int balance = takenValue;
    for (;;) {
        Square s;
        int value;
        if (!cheapestAttacker<Them>(attackers, s, value)) return true;
        occupied ^= bit(s);
        attackers ^= bit(s);
        attackers |= uncovered<Them>(to, s, occupied);
        balance -= exposed;
        // Our man on the square was the king: taking it means our last
        // capture was illegal.
        if (balance < -KingTaken) return false;
        balance += value;
        if (balance < margin) return false;

        if (!cheapestAttacker<Us>(attackers, s, value)) return false;
        occupied ^= bit(s);
        attackers ^= bit(s);
        attackers |= uncovered<Us>(to, s, occupied);
        // Their last capturer was the king, which we could not have taken.
        if (balance > KingTaken || balance - value >= margin) return true;
        exposed = value;
    }
}

template bool exchangeOk<White>(Move, int);
template bool exchangeOk<Black>(Move, int);

}  // namespace board
