// Moves to empty squares, in the order the quiet stage relies on when it
// stops sorting: castling, pawns, knights, sliders, king.
#include "board/generator_support.h"
#include "board/move_generators.h"

namespace board {

using namespace gen;

namespace {

struct QuietWriter {
    std::uint32_t* list;
    const std::uint16_t (*history)[64];

    void add(Square from, Square to, int mover, int kind = 0) {
        const std::uint32_t score =
            history ? std::uint32_t(historyScore(history[mover][to])) << 16 : 0;
        *list++ = entry(from, to, score, kind);
    }
    void addAll(Square from, Bitboard destinations, int mover) {
        while (destinations) add(from, popLowest(destinations), mover);
    }
};

}  // namespace

template <Color Us>
std::uint32_t* genQuiets(std::uint32_t* list, const std::uint16_t (*history)[64]) {
    constexpr Color Them = ~Us;
    constexpr int OwnPawn = pieceOf<Us>(WhitePawn);
    constexpr int OwnKnight = pieceOf<Us>(WhiteKnight);
    constexpr int OwnKing = pieceOf<Us>(WhiteKing);
    const PositionState& pos = *current;
    const Bitboard* bb = placement.pieceBB;
    const Bitboard empty = ~(bb[White] | bb[Black]);
    QuietWriter out{list, history};

    for (const CastlingWing& wing : castlingWings[Us])
        if ((pos.castleRights & wing.right) && !(wing.mustBeEmpty & ~empty) &&
            !(wing.kingPath & pos.attacks[Them]))
            out.add(wing.kingFrom, wing.kingTo, OwnKing, CastleFlag);

    const Bitboard thirdRank = relativeRankMask<Us>(2);
    for (Bitboard b = bb[OwnPawn] & ~relativeRankMask<Us>(6); b;) {
        const Square from = popLowest(b), to = from + Up<Us>;
        if (!(empty & bit(to))) continue;
        if ((thirdRank & bit(to)) && (empty & bit(to + Up<Us>)))
            out.add(from, to + Up<Us>, OwnPawn);
        out.add(from, to, OwnPawn);
    }

    for (Bitboard b = bb[OwnKnight]; b;) {
        const Square from = popLowest(b);
        out.addAll(from, knightAttacks[from] & empty, OwnKnight);
    }
    for (Bitboard b = ownSliders<Us>(); b;) {
        const Square from = popLowest(b);
        out.addAll(from, pos.sliderAttacks[from] & empty, placement.squares[from]);
    }
    const Square king = kingOf<Us>();
    out.addAll(king, kingAttacks[king] & empty & ~pos.attacks[Them], OwnKing);

    *out.list = 0;
    return out.list;
}

template std::uint32_t* genQuiets<White>(std::uint32_t*, const std::uint16_t (*)[64]);
template std::uint32_t* genQuiets<Black>(std::uint32_t*, const std::uint16_t (*)[64]);

}  // namespace board
