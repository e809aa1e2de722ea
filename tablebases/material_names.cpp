/*
 * Turns the board's material into table names, and a table name back into a position. Naming
 * counts each side's men from the bitboards and joins the two halves around a "v". Setting up goes
 * the other way: the men of the name go onto fixed squares of a 64-cell board, which is then
 * written as a FEN for the board's own parser.
 */
#include "tablebases/material_names.h"

#include <cstdio>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"

namespace tb {

namespace {

// A side's men in the order of a table's name, its king first.
template <board::Color Us> int sideName(char* out) {
    using namespace board;
    const Bitboard* bb = placement.pieceBB;
    const int counts[] = {popCount(bb[pieceOf<Us>(WhiteQueen)]), popCount(bb[pieceOf<Us>(WhiteRook)]),
                          popCount(bb[pieceOf<Us>(WhiteLightBishop)] | bb[pieceOf<Us>(WhiteDarkBishop)]),
                          popCount(bb[pieceOf<Us>(WhiteKnight)]), popCount(bb[pieceOf<Us>(WhitePawn)])};
    int n = 0;
    out[n++] = 'K';
    // The cap of 7 letters fits the callers' 8-byte buffers. No terminator is written, so the
    // returned length must go with the text.
    for (int kind = 0; kind < 5; kind++)
        for (int i = 0; i < counts[kind] && n < 7; i++) out[n++] = "QRBNP"[kind];
    return n;
}

}  // namespace

void materialNames(char (&whiteFirst)[16], char (&blackFirst)[16]) {
    char white[8], black[8];
    const int w = sideName<board::White>(white), b = sideName<board::Black>(black);
    // Two halves of at most 7 letters, the "v" and the terminator fill the 16 bytes exactly.
    std::snprintf(whiteFirst, sizeof whiteFirst, "%.*sv%.*s", w, white, b, black);
    std::snprintf(blackFirst, sizeof blackFirst, "%.*sv%.*s", b, black, w, white);
}

bool setUpMaterial(const char* name) {
    static constexpr const char* whiteSquares[] = {"b3", "c2", "c4", "d3", "d2"};
    static constexpr const char* blackSquares[] = {"g6", "f7", "g5", "h6", "h5"};
    static constexpr const char* whitePawns[] = {"e2", "f2", "g2", "h2", "d2"};
    static constexpr const char* blackPawns[] = {"b7", "c7", "d7", "a7", "e7"};
    char squares[64] = {};
    squares[0] = 'K';
    squares[63] = 'k';
    int side = 0, pieces = 0, pawns = 0;
    // For "KQvKR" the loop starts at Q, which goes to b3 (index 17); after the "v", R becomes r on
    // g6 (index 46).
    for (const char* c = name + 1; *c; c++) {
        if (*c == 'v') {
            side = 1;
            pieces = pawns = 0;
            continue;
        }
        if (*c == 'K') continue;
        const bool pawn = *c == 'P';
        // A side has five squares for pieces and five for pawns; a sixth of either is refused
        // before the lists are overrun.
        if ((pawn ? pawns : pieces) == 5) return false;
        const char* square = pawn ? (side ? blackPawns : whitePawns)[pawns++] : (side ? blackSquares : whiteSquares)[pieces++];
        squares[(square[1] - '1') * 8 + (square[0] - 'a')] = char(side ? *c - 'A' + 'a' : *c);
    }
    char fen[100];
    int used = 0;
    // A FEN starts at rank 8, hence the countdown. Rank 3 with only a queen on b3 becomes "1Q6".
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const char piece = squares[rank * 8 + file];
            if (!piece) {
                empty++;
                continue;
            }
            if (empty) fen[used++] = char('0' + empty);
            empty = 0;
            fen[used++] = piece;
        }
        if (empty) fen[used++] = char('0' + empty);
        if (rank) fen[used++] = '/';
    }
    std::snprintf(fen + used, sizeof fen - std::size_t(used), " w - - 0 1");
    const char* error = nullptr;
    return board::setupFromFen(fen, &error);
}

}  // namespace tb
