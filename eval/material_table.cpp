// Builds the material table: for every material index, the material value
// blended over the phase and the draw scales that depend on material alone.
// Later rules override earlier ones, so the order of the steps matters.
#include "eval/material_table.h"

#include <array>
#include <initializer_list>

#include "board/material_index.h"
#include "board/types.h"

namespace eval {

MaterialEntry materialTable[MaterialTableSize];

namespace {

using board::Black;
using board::Color;
using board::White;

// A material value at the four knots of the phase scale: phases 32, 24, 8, 0.
struct Lanes {
    int at[4];
};

constexpr void add(Lanes& sum, const Lanes& term, int times) {
    for (int i = 0; i < 4; i++) sum.at[i] += term.at[i] * times;
}

// clang-format off
constexpr Lanes queenValue               = {{800, 875, 1025, 1150}};
constexpr Lanes rookValue                = {{405, 450,  550,  610}};
constexpr Lanes bishopValue              = {{280, 295,  325,  360}};
constexpr Lanes knightValue              = {{265, 270,  300,  330}};
constexpr Lanes pawnValue                = {{ 80,  90,  110,  125}};
constexpr Lanes rookPerMissingPawn       = {{  5,   4,    2,    0}};  // times (5 - own pawns)
constexpr Lanes knightPerPawn            = {{  0,   2,    4,    5}};
constexpr Lanes bishopPair               = {{ 35,  40,   50,   55}};
constexpr Lanes bishopPairPerMissingPawn = {{  0,   1,    2,    3}};  // times (5 - own pawns)
constexpr Lanes redundantMajors          = {{ -8, -10,  -14,  -16}};  // two or more majors
constexpr Lanes redundantRooks           = {{-16, -20,  -28,  -32}};  // two rooks
constexpr Lanes pairAgainstNoMinor       = {{  5,   5,    5,    5}};
// clang-format on

// One side's men as the index counts them.
struct SideCounts {
    int queens, rooks, lightBishops, darkBishops, knights, pawns;

    constexpr int bishops() const { return lightBishops + darkBishops; }
    constexpr int minors() const { return bishops() + knights; }
    constexpr int majors() const { return queens + rooks; }
    constexpr int pieceValue() const {
        return 10 * queens + 5 * rooks + 3 * bishops() + 3 * knights;
    }
    constexpr bool hasPieces() const { return minors() + majors() > 0; }
};

// The terms of the material vector that depend on one side's men alone.
constexpr Lanes ownMaterial(const SideCounts& us) {
    Lanes v{};
    int pair = us.bishops() == 2 ? 1 : 0;
    add(v, queenValue, us.queens);
    add(v, rookValue, us.rooks);
    add(v, bishopValue, us.bishops());
    add(v, knightValue, us.knights);
    add(v, pawnValue, us.pawns);
    add(v, rookPerMissingPawn, us.rooks * (5 - us.pawns));
    add(v, knightPerPawn, us.knights * us.pawns);
    add(v, bishopPair, pair);
    add(v, bishopPairPerMissingPawn, pair * (5 - us.pawns));
    if (us.majors() >= 2) add(v, redundantMajors, 1);
    if (us.rooks == 2) add(v, redundantRooks, 1);
    return v;
}

template <Color Us>
constexpr int indexPart(const SideCounts& us) {
    using namespace board;
    return us.queens * materialWeight[pieceOf<Us>(WhiteQueen)] +
           us.rooks * materialWeight[pieceOf<Us>(WhiteRook)] +
           us.lightBishops * materialWeight[pieceOf<Us>(WhiteLightBishop)] +
           us.darkBishops * materialWeight[pieceOf<Us>(WhiteDarkBishop)] +
           us.knights * materialWeight[pieceOf<Us>(WhiteKnight)] +
           us.pawns * materialWeight[pieceOf<Us>(WhitePawn)];
}

// Every set of men one side can have within the index, with what the
// builder needs of it; the table is the product of two such sets.
struct SideSet {
    SideCounts counts;
    Lanes material;
    int indexPart[2];
};

constexpr int SideSetCount = 3 * 3 * 2 * 2 * 3 * 9;

constexpr std::array<SideSet, SideSetCount> makeSideSets() {
    std::array<SideSet, SideSetCount> sets{};
    for (int i = 0; i < SideSetCount; i++) {
        SideCounts c{i % 3, i / 3 % 3, i / 9 % 2, i / 18 % 2, i / 36 % 3, i / 108};
        sets[i] = {c, ownMaterial(c), {indexPart<White>(c), indexPart<Black>(c)}};
    }
    return sets;
}

constexpr std::array<SideSet, SideSetCount> sideSets = makeSideSets();

// One entry under construction.
struct Balance {
    SideCounts side[2];
    int score;             // S, White's view
    int mainScale[2];      // the run-time scales stored in the entry
    int materialScale[2];  // applied to the score itself
    int twoKnightsScale[2];
};

constexpr int mainScaleFor(int pawns) { return pawns >= 2 ? 15 : pawns == 1 ? 13 : 10; }
// The balanced endings scale a side with pawns by their own value; a side
// without pawns gets 10 in all of them.
constexpr int endingScaleFor(int pawns, int withPawns) { return pawns == 0 ? 10 : withPawns; }

int blendOverPhase(const Lanes& v, int ph) {
    const int k32 = v.at[0], k24 = v.at[1], k8 = v.at[2], k0 = v.at[3];
    if (ph >= 24) return (k32 * (ph - 24) + k24 * (32 - ph)) / 8;
    if (ph >= 8) return (k24 * (ph - 8) + k8 * (24 - ph)) / 16;
    return (k8 * ph + k0 * (8 - ph)) / 8;
}

// Each side has one minor piece, a bishop, and the two stand on squares of
// opposite colours.
bool oppositeBishopsOnly(const Balance& e) {
    const SideCounts& w = e.side[White];
    const SideCounts& b = e.side[Black];
    return w.minors() == 1 && b.minors() == 1 && w.bishops() == 1 && b.bishops() == 1 &&
           w.lightBishops != b.lightBishops;
}

template <Color Us>
void applyMaterialScales(Balance& e) {
    constexpr Color Them = ~Us;
    const SideCounts& us = e.side[Us];
    const SideCounts& them = e.side[Them];

    if (us.pawns < 2 && us.rooks == 1 && us.queens == 0 && us.minors() == 0 && them.rooks == 1)
        e.materialScale[Us] = 11;

    // Without pawns, a lead of no more than a minor piece rarely wins; two
    // bishops against a lone knight are the exception.
    if (us.pawns == 0 && us.pieceValue() - them.pieceValue() < 4) {
        bool bishopsAgainstKnight =
            them.bishops() == 0 && them.knights < 2 && them.majors() == 0 && us.bishops() == 2;
        if (!bishopsAgainstKnight) {
            e.materialScale[Us] = 1;
            e.twoKnightsScale[Us] = 1;
        }
    }
}

template <Color Us>
void applyMinorPieceRules(Balance& e) {
    constexpr Color Them = ~Us;
    const SideCounts& us = e.side[Us];
    const SideCounts& them = e.side[Them];
    if (us.majors() != 0) return;

    // Against a side with nothing but fewer pawns, each extra pawn counts more.
    if (us.minors() == 0 && us.pawns < them.pawns)
        e.score += 125 * (e.side[White].pawns - e.side[Black].pawns);
    else if (oppositeBishopsOnly(e))
        e.mainScale[Us] = 7;

    if (us.pawns == 0) {
        if (us.minors() < 2) {
            e.mainScale[Us] = 0;
        } else if (us.minors() == 2 && us.knights == 2) {
            // Two knights mate only when a defending pawn lifts the stalemate.
            if (them.hasPieces() || them.pawns == 0)
                e.mainScale[Us] = 0;
            else
                e.materialScale[Us] = e.twoKnightsScale[Us];
        }
    }
}

// Rook endings, queen endings, rook and opposite bishops; at most one applies.
void applyBalancedEndings(Balance& e) {
    const SideCounts& w = e.side[White];
    const SideCounts& b = e.side[Black];
    bool noMinors = w.minors() == 0 && b.minors() == 0;
    int withPawns = 0;
    if (noMinors && w.rooks == 1 && b.rooks == 1 && w.queens == 0 && b.queens == 0) withPawns = 11;
    if (noMinors && w.queens == 1 && b.queens == 1 && w.rooks == 0 && b.rooks == 0) withPawns = 13;
    if (w.queens == 0 && b.queens == 0 && w.rooks == 1 && b.rooks == 1 && oppositeBishopsOnly(e))
        withPawns = 12;
    if (withPawns == 0) return;
    for (Color c : {White, Black}) e.mainScale[c] = endingScaleFor(e.side[c].pawns, withPawns);
}

template <Color Us>
void applyWinningMaterial(Balance& e) {
    constexpr Color Them = ~Us;
    const SideCounts& us = e.side[Us];
    const SideCounts& them = e.side[Them];

    bool mates = us.majors() > 0 || (us.knights > 0 && us.bishops() > 0) ||
                 (us.lightBishops > 0 && us.darkBishops > 0);
    if (!them.hasPieces() && them.pawns == 0 && mates) e.mainScale[Us] = 15;
    if (them.pieceValue() < 6 && them.pawns == 0 && us.queens == 1) e.mainScale[Us] = 15;
}

MaterialEntry entryFor(const SideSet& white, const SideSet& black) {
    Balance e{};
    e.side[White] = white.counts;
    e.side[Black] = black.counts;
    const SideCounts& w = e.side[White];
    const SideCounts& b = e.side[Black];

    int ph = 6 * (w.queens + b.queens) + 3 * (w.rooks + b.rooks) + w.bishops() + b.bishops() +
             w.knights + b.knights;
    if (ph > 32) ph = 32;

    Lanes v = white.material;
    add(v, black.material, -1);
    if (w.bishops() == 2 && b.minors() == 0) add(v, pairAgainstNoMinor, 1);
    if (b.bishops() == 2 && w.minors() == 0) add(v, pairAgainstNoMinor, -1);
    e.score = blendOverPhase(v, ph);

    for (Color c : {White, Black}) {
        e.mainScale[c] = mainScaleFor(e.side[c].pawns);
        e.materialScale[c] = 15;
        e.twoKnightsScale[c] = 3;
    }
    applyMaterialScales<White>(e);
    applyMaterialScales<Black>(e);
    applyMinorPieceRules<White>(e);
    applyMinorPieceRules<Black>(e);
    applyBalancedEndings(e);
    applyWinningMaterial<White>(e);
    applyWinningMaterial<Black>(e);

    int m = e.score > 0 ? e.materialScale[White] : e.materialScale[Black];
    int score = m * e.score / 15;
    bool whiteFlag = w.majors() == 0 && w.knights == 0 && w.bishops() <= 1;
    bool blackFlag = b.majors() == 0 && b.knights == 0 && b.bishops() <= 1;
    return MaterialEntry(std::uint16_t(score)) | MaterialEntry(e.mainScale[White]) << 16 |
           MaterialEntry(e.mainScale[Black]) << 20 | MaterialEntry(ph) << 24 |
           MaterialEntry(whiteFlag) << 30 | MaterialEntry(blackFlag) << 31;
}

}  // namespace

void buildMaterialTable() {
    // The index is White's part plus Black's, so every pair of side sets
    // names exactly one entry.
    for (const SideSet& white : sideSets)
        for (const SideSet& black : sideSets)
            materialTable[white.indexPart[White] + black.indexPart[Black]] = entryFor(white, black);
}

}  // namespace eval
