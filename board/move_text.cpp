#include "board/move_text.h"

#include "board/castling.h"
#include "board/position.h"

namespace board {

bool isCoordinateText(const char* t) {
    for (int i = 0; i < 4; i += 2)
        if (t[i] < 'a' || t[i] > 'h' || t[i + 1] < '1' || t[i + 1] > '8') return false;
    return true;
}

Move textToMove(const char* text) {
    Square from = (text[0] - 'a') + 8 * (text[1] - '1');
    Square to = (text[2] - 'a') + 8 * (text[3] - '1');
    int move = to | from << 6;
    int mover = placement.squares[from];
    int distance = from > to ? from - to : to - from;
    if (distance == 2 && isKing(mover)) move |= CastleFlag;
    // The king taking its own castling rook: castling as Fischer random
    // chess writes it (and the only way to write a king that does not move
    // two files). The king lands on the g- or c-file.
    if (isKing(mover) && placement.squares[to] == WhiteRook + colorOf(mover))
        for (const CastlingWing& wing : castling.wings[colorOf(mover)])
            if (wing.kingFrom == from && wing.rookFrom == to &&
                (chess960 || !isClassicalWing(wing)))
                move = encodeMove(from, wing.kingTo, CastleFlag);
    if (current->epSquare && to == current->epSquare && isPawn(mover)) move |= EnPassantKind;
    int kind = 0;
    switch (text[4]) {
        case 'q': kind = PromotionQueen; break;
        case 'r': kind = PromotionRook; break;
        case 'n': kind = PromotionKnight; break;
        case 'b': kind = isLightSquare(to) ? PromotionLightBishop : PromotionDarkBishop; break;
        default: break;
    }
    if (kind) move = (move & 0x0FFF) | kind;
    return Move(move);
}

void moveToText(Move move, MoveText out) {
    Square from = moveFrom(move), to = moveTo(move);
    // Castling as the king taking its rook wherever the king's two-square
    // step would not say it.
    if (isCastling(move)) {
        const CastlingWing& wing = wingOfMove(rankOf(from) == 0 ? White : Black, move);
        if (chess960 || !isClassicalWing(wing)) to = wing.rookFrom;
    }
    out[0] = char('a' + fileOf(from));
    out[1] = char('1' + rankOf(from));
    out[2] = char('a' + fileOf(to));
    out[3] = char('1' + rankOf(to));
    out[4] = 0;
    out[5] = 0;
    if (isPromotion(move)) {
        static constexpr char letters[16] = {0, 0, 0, 0, 'n', 0, 'b', 0, 'b', 0, 'r', 0, 'q'};
        out[4] = letters[moveKind(move)];
    }
}

}  // namespace board
