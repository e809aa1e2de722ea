/*
 * Turns the scored lists of the generators into a plain array of legal moves for one side. A king
 * in check takes its candidates from the evasion generator, otherwise captures and quiets are
 * joined; isLegalPseudo then filters each entry, and one queen promotion becomes four moves.
 * isLegalMove searches the list that legalMovesForTurn builds anew for the side to move.
 */
#include "board/legal_moves.h"

#include <cstdint>

#include "board/legality.h"
#include "board/move_generators.h"

namespace board {

template <Color Us>
int legalMoves(Move* out) {
    constexpr Color Them = ~Us;
    PositionState& pos = *current;
    // captureTargets belongs to the shared record, so it is changed just for the generator calls
    // and then put back.
    const Bitboard savedTargets = pos.captureTargets;
    // Pseudo-legal moves outnumber the legal ones a little.
    std::uint32_t list[MaxLegalMoves + 64];
    std::uint32_t* end;
    if (pos.attacks[Them] & placement.pieceBB[pieceOf<Us>(WhiteKing)]) {
        pos.captureTargets = ~Bitboard(0);
        end = genEvasions<Us>(list);
    } else {
        pos.captureTargets = placement.pieceBB[Them];
        end = genQuiets<Us>(genCaptures<Us>(list), nullptr);
    }
    pos.captureTargets = savedTargets;

    int count = 0;
    for (const std::uint32_t* e = list; e != end; e++) {
        const Move move = Move(*e);
        if (!isLegalPseudo<Us>(move)) continue;
        // The generators offer the queen everywhere and the knight only in
        // some places; every promotion is listed here from the queen's.
        if (moveKind(move) == moveKind(PromotionKnight)) continue;
        if (moveKind(move) != moveKind(PromotionQueen)) {
            out[count++] = move;
            continue;
        }
        // The low twelve bits are the from and to squares; with the kind cleared, another
        // promotion can be ORed in. A pawn reaching a8, a light square, gets PromotionLightBishop.
        const Move base = Move(move & 0x0FFF);
        const int bishop = isLightSquare(moveTo(move)) ? PromotionLightBishop : PromotionDarkBishop;
        out[count++] = move;
        out[count++] = Move(base | PromotionKnight);
        out[count++] = Move(base | PromotionRook);
        out[count++] = Move(base | bishop);
    }
    return count;
}

template int legalMoves<White>(Move*);
template int legalMoves<Black>(Move*);

int legalMovesForTurn(Move* out) {
    return current->turn == White ? legalMoves<White>(out) : legalMoves<Black>(out);
}

bool isLegalMove(Move move) {
    Move moves[MaxLegalMoves];
    const int count = legalMovesForTurn(moves);
    for (int i = 0; i < count; i++)
        if (moves[i] == move) return true;
    return false;
}

}  // namespace board
