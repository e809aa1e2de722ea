// Checking moves that take nothing the capture stage already offered.
#include "board/generator_support.h"
#include "board/magics.h"
#include "board/move_generators.h"

namespace board {

using namespace gen;

namespace {

// Discovered checks rank above every other quiet move.
std::uint32_t* discoveringMovesTo(std::uint32_t* list, Square from, Bitboard destinations) {
    // A destination may hold an enemy man that is outside captureTargets, so the victim is looked
    // up for the score.
    const std::uint8_t* squares = placement.squares;
    while (destinations) {
        const Square to = popLowest(destinations);
        *list++ = entry(from, to, DiscoveredCheckScore + captureWord(Empty, squares[to]));
    }
    return list;
}

}  // namespace

// Writes discovered checks first, then direct checks by knights, pawns, diagonal and straight
// movers. The direct stages skip the candidates, so no move is listed twice. captureTargets must
// still be the set the capture stage used, or captures would be repeated or lost between the two.
template <Color Us>
std::uint32_t* genQuietChecks(std::uint32_t* list) {
    constexpr Color Them = ~Us;
    constexpr int OwnPawn = pieceOf<Us>(WhitePawn);
    constexpr int OwnKnight = pieceOf<Us>(WhiteKnight);
    const PositionState& pos = *current;
    const Bitboard* bb = placement.pieceBB;
    const std::uint8_t* squares = placement.squares;
    const Bitboard occupied = bb[White] | bb[Black];
    const Bitboard allowed = ~bb[Us] & ~pos.captureTargets;
    const Square enemyKing = kingOf<Them>();
    const Bitboard candidates = pos.kingBlockers[Us] & bb[Us];
    const Bitboard seventh = relativeRankMask<Us>(6);

    for (Bitboard b = candidates; b;) {
        const Square from = popLowest(b);
        const int mover = squares[from];
        // A move along the line keeps the king shaded. With a white rook on e1, a pawn on e4 and
        // the black king on e8, the push to e5 is dropped, while taking on d5 opens the file.
        const Bitboard offLine = allowed & ~lineThrough[enemyKing][from];
        if (mover == OwnPawn) {
            // A candidate on the seventh would promote: left to the capture stage.
            if (bit(from) & seventh) continue;
            list = discoveringMovesTo(list, from, shifted<Up<Us>>(bit(from)) & ~occupied & offLine);
            list = discoveringMovesTo(list, from, pawnAttackMask<Us>(from) & bb[Them] & offLine);
            continue;
        }
        Bitboard to;
        if (mover == OwnKnight)
            to = knightAttacks[from];
        else if (isKing(mover))
            to = kingAttacks[from] & ~pos.attacks[Them];
        else
            to = pos.sliderAttacks[from];
        list = discoveringMovesTo(list, from, to & offLine);
    }

    for (Bitboard b = bb[OwnKnight] & knightCheckReach[enemyKing] & ~candidates; b;) {
        const Square from = popLowest(b);
        // Knight attacks are symmetric, so the overlap of the two sets is the checking squares: a
        // knight on d5 against a king on g8 gets e7 and f6.
        list = movesTo(list, from, knightAttacks[from] & knightAttacks[enemyKing] & allowed,
                       OwnKnight);
    }

    // Looking back from the king as an enemy pawn gives the squares where an own pawn checks: f7
    // and h7 for a black king on g8.
    const Bitboard pawnChecks = pawnAttackMask<Them>(enemyKing);
    for (Bitboard b = bb[OwnPawn] & ~seventh & kingZone2[enemyKing] & ~candidates; b;) {
        const Square from = popLowest(b);
        list = movesTo(list, from, pawnAttackMask<Us>(from) & bb[Them] & allowed & pawnChecks,
                       OwnPawn);
        const Bitboard push = shifted<Up<Us>>(bit(from)) & ~occupied & pawnChecks;
        if (push) *list++ = entry(from, lowestSquare(push), 0);
    }

    // Rays cast from the king over the real occupancy mark where a bishop or queen would give
    // check.
    const Bitboard diagonalChecks = bishopAttacks(enemyKing, occupied) & allowed;
    const Bitboard kingColour = isLightSquare(enemyKing) ? LightSquares : DarkSquares;
    const Bitboard bishops =
        (bb[pieceOf<Us>(WhiteLightBishop)] | bb[pieceOf<Us>(WhiteDarkBishop)]) & kingColour;
    for (Bitboard b = (bb[pieceOf<Us>(WhiteQueen)] | bishops) & ~candidates; b;) {
        const Square from = popLowest(b);
        list = movesTo(list, from, pos.sliderAttacks[from] & diagonalChecks, squares[from]);
    }

    // Queens are visited a second time here, but no square shares both a diagonal and a rank or
    // file with the king, so no move repeats.
    const Bitboard straightChecks = rookAttacks(enemyKing, occupied) & allowed;
    for (Bitboard b = (bb[pieceOf<Us>(WhiteQueen)] | bb[pieceOf<Us>(WhiteRook)]) & ~candidates;
         b;) {
        const Square from = popLowest(b);
        list = movesTo(list, from, pos.sliderAttacks[from] & straightChecks, squares[from]);
    }
    *list = 0;
    return list;
}

template std::uint32_t* genQuietChecks<White>(std::uint32_t*);
template std::uint32_t* genQuietChecks<Black>(std::uint32_t*);

}  // namespace board
