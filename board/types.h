// Squares, colours, piece codes and the 16-bit move: the vocabulary every
// other part of the engine speaks.
#pragma once

#include <cstdint>

namespace board {

using Bitboard = std::uint64_t;
using Key = std::uint64_t;
using Square = int;
using Move = std::uint16_t;

enum Color : int { White = 0, Black = 1 };
constexpr Color operator~(Color c) { return Color(c ^ 1); }

// Piece codes: the lowest bit is the colour. Bishops are split by the colour
// of their square, so a light and a dark bishop are different pieces.
enum PieceCode : int {
    Empty = 0,
    WhitePawn = 2,
    BlackPawn = 3,
    WhiteKnight = 4,
    BlackKnight = 5,
    WhiteLightBishop = 6,
    BlackLightBishop = 7,
    WhiteDarkBishop = 8,
    BlackDarkBishop = 9,
    WhiteRook = 10,
    BlackRook = 11,
    WhiteQueen = 12,
    BlackQueen = 13,
    WhiteKing = 14,
    BlackKing = 15,
};

constexpr int colorOf(int piece) { return piece & 1; }
constexpr bool isPawn(int piece) { return piece >= 2 && piece < 4; }
constexpr bool isKnight(int piece) { return piece >= 4 && piece < 6; }
constexpr bool isBishop(int piece) { return piece >= 6 && piece <= 9; }
constexpr bool isRook(int piece) { return piece >= 10 && piece <= 11; }
constexpr bool isQueen(int piece) { return piece >= 12 && piece <= 13; }
constexpr bool isSlider(int piece) { return piece >= 6 && piece <= 13; }
constexpr bool isKing(int piece) { return piece > 13; }

// Piece code of the given kind for a colour: the white code plus the colour.
template <Color Us> constexpr int pieceOf(int whiteCode) { return whiteCode + Us; }

// Squares.
constexpr Square A1 = 0, B1 = 1, C1 = 2, D1 = 3, E1 = 4, F1 = 5, G1 = 6, H1 = 7;
constexpr Square A8 = 56, B8 = 57, C8 = 58, D8 = 59, E8 = 60, F8 = 61, G8 = 62, H8 = 63;

constexpr int fileOf(Square s) { return s & 7; }
constexpr int rankOf(Square s) { return s >> 3; }
constexpr Square makeSquare(int file, int rank) { return rank * 8 + file; }
constexpr Bitboard bit(Square s) { return Bitboard(1) << s; }
// h1 is light, a1 dark.
constexpr bool isLightSquare(Square s) { return ((fileOf(s) + rankOf(s)) & 1) != 0; }

constexpr Bitboard LightSquares = 0x55AA55AA55AA55AAULL;
constexpr Bitboard DarkSquares = ~LightSquares;

// Rank counted from the side's own first rank.
template <Color Us> constexpr int relativeRank(int rank) { return Us == White ? rank : 7 - rank; }
template <Color Us> constexpr int pawnStep() { return Us == White ? 8 : -8; }

// Move layout: bits 0-5 to, 6-11 from, 12-15 kind.
constexpr Move NoMove = 0;
constexpr int CastleFlag = 0x1000;
constexpr int EnPassantKind = 0x2000;
constexpr int PromotionKnight = 0x4000;
constexpr int PromotionLightBishop = 0x6000;
constexpr int PromotionDarkBishop = 0x8000;
constexpr int PromotionRook = 0xA000;
constexpr int PromotionQueen = 0xC000;

constexpr Square moveTo(int move) { return move & 63; }
constexpr Square moveFrom(int move) { return (move >> 6) & 63; }
constexpr int moveKind(int move) { return (move >> 12) & 15; }
constexpr bool isPromotion(int move) { return (move & 0xFFFF) >= 0x4000; }
constexpr bool isEnPassant(int move) { return (move & 0xF000) == EnPassantKind; }
constexpr bool isCastling(int move) { return (move & 0xF000) == CastleFlag; }
constexpr Move encodeMove(Square from, Square to, int kindBits = 0) {
    return Move(to | (from << 6) | kindBits);
}

}  // namespace board
