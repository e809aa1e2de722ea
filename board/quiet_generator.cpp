// Moves to empty squares, in the order the quiet stage relies on when it
// stops sorting: castling, pawns, knights, sliders, king.
#include "board/generator_support.h"
#include "board/legality.h"
#include "board/move_generators.h"

namespace board {

using namespace gen;

namespace {

// Scores every move by its history counter, or 0 without a table.
struct HistoryScore {
    const std::uint16_t (*history)[64];
    bool keep(Square, Square, int) const { return true; }
    // historyScore divides by the counter's low byte, so that byte must not be 0 in any entry read
    // here. A counter of 0x4080 scores 0x4000 / 0x80 = 128.
    std::uint32_t score(Square, Square to, int mover) const {
        return history ? std::uint32_t(historyScore(history[mover][to])) << 16 : 0;
    }
};

// Keeps only the moves whose gain reaches the threshold, scored by it.
struct GainScore {
    const std::int16_t (*gain)[4096];
    int threshold;
    bool keep(Square from, Square to, int mover) const {
        return gain[mover][from * 64 + to] >= threshold;
    }
    // The offset keeps gains from -16384 up non-negative, so the unsigned high half still orders
    // them: -100 becomes 16284, below 16384 for a gain of 0.
    std::uint32_t score(Square from, Square to, int mover) const {
        return std::uint32_t(gain[mover][from * 64 + to] + 0x4000) << 16;
    }
};

// Appends the entries that pass the scoring policy. list moves on with each one and is not checked
// against an end, so the caller's buffer must have room for them all.
template <typename Scoring>
struct QuietWriter {
    std::uint32_t* list;
    Scoring scoring;

    void add(Square from, Square to, int mover, int kind = 0) {
        if (scoring.keep(from, to, mover)) *list++ = entry(from, to, scoring.score(from, to, mover), kind);
    }
    void addAll(Square from, Bitboard destinations, int mover) {
        while (destinations) add(from, popLowest(destinations), mover);
    }
};

template <Color Us, typename Scoring>
std::uint32_t* writeQuiets(std::uint32_t* list, Scoring scoring) {
    constexpr Color Them = ~Us;
    constexpr int OwnPawn = pieceOf<Us>(WhitePawn);
    constexpr int OwnKnight = pieceOf<Us>(WhiteKnight);
    constexpr int OwnKing = pieceOf<Us>(WhiteKing);
    const PositionState& pos = *current;
    const Bitboard* bb = placement.pieceBB;
    const Bitboard empty = ~(bb[White] | bb[Black]);
    QuietWriter<Scoring> out{list, scoring};

    // The king's landing square is written, not the rook's; CastleFlag is what tells make move to
    // bring the rook along, even if the king moves one square or none.
    for (const CastlingWing& wing : castling.wings[Us])
        if (castlingIsOpen<Us>(wing, pos.castleRights, ~empty, pos.attacks[Them]))
            out.add(wing.kingFrom, wing.kingTo, OwnKing, CastleFlag);

    const Bitboard thirdRank = relativeRankMask<Us>(2);
    // Pawns one step from promotion are left out, since genCaptures writes their pushes. This also
    // keeps every target on the board.
    for (Bitboard b = bb[OwnPawn] & ~relativeRankMask<Us>(6); b;) {
        const Square from = popLowest(b), to = from + Up<Us>;
        if (!(empty & bit(to))) continue;
        // Landing on the third rank shows that the pawn started on the second. A pawn on e2 with
        // e3 and e4 empty gives e2e4 first, then e2e3; a man on e3 rules out both.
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
        // The stored attacks include the first man on each ray, own or enemy; masking with empty
        // removes both.
        out.addAll(from, pos.sliderAttacks[from] & empty, placement.squares[from]);
    }
    const Square king = kingOf<Us>();
    // Neither legality test looks at the square a king lands on, so attacked squares have to be
    // dropped here.
    out.addAll(king, kingAttacks[king] & empty & ~pos.attacks[Them], OwnKing);

    *out.list = 0;
    // Points at the closing 0, so a further generator can continue the list by overwriting it.
    return out.list;
}

}  // namespace

// A null history is allowed: every move then scores 0.
template <Color Us>
std::uint32_t* genQuiets(std::uint32_t* list, const std::uint16_t (*history)[64]) {
    return writeQuiets<Us>(list, HistoryScore{history});
}

template <Color Us>
std::uint32_t* genGainQuiets(std::uint32_t* list, const std::int16_t (*gain)[4096], int threshold) {
    return writeQuiets<Us>(list, GainScore{gain, threshold});
}

// The template bodies are visible only in this source file, so both colours are instantiated here
// for callers elsewhere to link against.
template std::uint32_t* genQuiets<White>(std::uint32_t*, const std::uint16_t (*)[64]);
template std::uint32_t* genQuiets<Black>(std::uint32_t*, const std::uint16_t (*)[64]);
template std::uint32_t* genGainQuiets<White>(std::uint32_t*, const std::int16_t (*)[4096], int);
template std::uint32_t* genGainQuiets<Black>(std::uint32_t*, const std::int16_t (*)[4096], int);

}  // namespace board
