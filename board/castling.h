// Where castling starts and ends. The squares of the king and of the two
// rooks that may castle are set with the position (any of the starting
// arrays of Fischer random chess, or the classical one); everything else
// follows from them: the king always lands on the g- or c-file and the
// rook on the f- or d-file. The table belongs to one engine process;
// the squares travel with every node handed to another.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace board {

// Castling rights bits.
constexpr int WhiteKingSide = 1;
constexpr int BlackKingSide = 2;
constexpr int WhiteQueenSide = 4;
constexpr int BlackQueenSide = 8;

constexpr int KingSide = 0, QueenSide = 1;

// The squares a castling set-up is made of, small enough to copy with a node.
struct CastlingSquares {
    std::uint8_t king[2];     // [colour]
    std::uint8_t rook[2][2];  // [colour][wing]
    bool operator==(const CastlingSquares&) const = default;
};
static_assert(sizeof(CastlingSquares) == 6);

constexpr CastlingSquares ClassicalCastling{{E1, E8}, {{H1, A1}, {H8, A8}}};

// One castling move, indexed [colour][wing].
struct CastlingWing {
    int right;
    Square kingFrom, kingTo, rookFrom, rookTo;
    Bitboard mustBeEmpty;  // what king and rook cross or reach, but themselves
    Bitboard kingPath;     // squares the king stands on, crosses or reaches
};

constexpr int rightOf(int colour, int wing) {
    return wing == KingSide ? (colour == White ? WhiteKingSide : BlackKingSide)
                            : (colour == White ? WhiteQueenSide : BlackQueenSide);
}

// Squares of one rank from one file to another, both included.
constexpr Bitboard rankSpan(Square a, Square b) {
    Bitboard span = 0;
    for (Square s = a < b ? a : b; s <= (a < b ? b : a); s++) span |= bit(s);
    return span;
}

constexpr CastlingWing wingOf(const CastlingSquares& squares, int colour, int wing) {
    const int backRank = colour == White ? 0 : 7;
    CastlingWing w{};
    w.right = rightOf(colour, wing);
    w.kingFrom = squares.king[colour];
    w.rookFrom = squares.rook[colour][wing];
    w.kingTo = makeSquare(wing == KingSide ? 6 : 2, backRank);
    w.rookTo = makeSquare(wing == KingSide ? 5 : 3, backRank);
    w.kingPath = rankSpan(w.kingFrom, w.kingTo);
    w.mustBeEmpty =
        (w.kingPath | rankSpan(w.rookFrom, w.rookTo)) & ~bit(w.kingFrom) & ~bit(w.rookFrom);
    return w;
}

struct CastlingTables {
    CastlingSquares squares;
    CastlingWing wings[2][2];
    std::uint8_t keptRights[64];  // rights that survive a move from or to each square
};

constexpr CastlingTables castlingTablesFor(const CastlingSquares& squares) {
    CastlingTables t{};
    t.squares = squares;
    for (auto& r : t.keptRights) r = 15;
    for (int c = 0; c < 2; c++)
        for (int wing = 0; wing < 2; wing++) {
            t.wings[c][wing] = wingOf(squares, c, wing);
            t.keptRights[squares.king[c]] &= std::uint8_t(~rightOf(c, wing));
            t.keptRights[squares.rook[c][wing]] &= std::uint8_t(~rightOf(c, wing));
        }
    return t;
}

inline CastlingTables castling = castlingTablesFor(ClassicalCastling);

// Sets the tables for other squares; cheap when they stay the same.
inline void setCastlingSquares(const CastlingSquares& squares) {
    if (!(castling.squares == squares)) castling = castlingTablesFor(squares);
}

// The wing a castling move belongs to: its king lands on the g- or c-file.
inline const CastlingWing& wingOfMove(int colour, Move move) {
    return castling.wings[colour][fileOf(moveTo(move)) == 6 ? KingSide : QueenSide];
}
template <Color Us>
inline const CastlingWing& wingOfMove(Move move) {
    return wingOfMove(Us, move);
}

// The square of a colour's rook on its first rank nearest the edge on one
// wing of a king on kingFile, or -1 when there is none.
constexpr int outermostRook(const std::uint8_t* squares, int colour, int kingFile, int wing) {
    const int rank = colour == White ? 0 : 7, step = wing == KingSide ? -1 : 1;
    for (int file = wing == KingSide ? 7 : 0; file != kingFile; file += step)
        if (squares[makeSquare(file, rank)] == WhiteRook + colour) return makeSquare(file, rank);
    return -1;
}

// Whether the classical notation writes this castling: the king two files
// to the side of a rook in the corner; any other start needs the king
// taking its own rook.
inline bool isClassicalWing(const CastlingWing& wing) {
    const int rookFile = fileOf(wing.rookFrom);
    return fileOf(wing.kingFrom) == 4 && (rookFile == 0 || rookFile == 7);
}

// With Fischer random chess on, castling is written and read as the king
// taking its own rook, and FEN as X-FEN; the "UCI_Chess960" option.
inline bool chess960 = false;

}  // namespace board
