#include "eval/pawn_structure.h"

#include <algorithm>
#include <cstdlib>

#include "board/castling.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/eval_context.h"
#include "eval/packed_score.h"
#include "eval/pawn_weights.h"

namespace eval {

namespace {

using board::Bitboard;
using board::Black;
using board::Color;
using board::PopCount;
using board::Square;
using board::White;

// The fixed penalties of the per-pawn rules (White's view; Black's are subtracted).
constexpr PackedScore islandPenalty = pack(0, 3);
constexpr PackedScore gapPenalty = pack(1, 2);
constexpr PackedScore closedIsolated = pack(5, 8);
constexpr PackedScore closedDoubledIsolated = pack(4, 8);  // on top of closedIsolated
constexpr PackedScore closedDoubled = pack(2, 4);
constexpr PackedScore closedBackward = pack(5, 5);
constexpr PackedScore openIsolated = pack(15, 20);
constexpr PackedScore openDoubledIsolated = pack(10, 18);  // on top of openIsolated
constexpr PackedScore openDoubled = pack(4, 8);
constexpr PackedScore openBackward = pack(10, 15);
constexpr PackedScore kingAttacksLoosePawn = pack(0, 5);
constexpr PackedScore castlingRight = pack(5, 0);

constexpr int distanceStart = 32760;

// Rank counted from Us's side of the square nearest Us's back rank, 0 if none.
template <Color Us>
int relativeRankNearest(Bitboard b) {
    return b ? board::relativeRank<Us>(board::rankOf(rearmostSquare<Us>(b))) : 0;
}

// Pawn-to-king distance in the weighted metric of the pawn terms, for a
// pawn (or its stop square) of Us at (file, rank): the rank difference
// counts 3 per rank when the square is behind the king from Us's side, 6
// otherwise; the file difference always counts 6.
template <Color Us>
int kingDistance(int file, int rank, Square king) {
    int kingRank = board::rankOf(king);
    int w = board::relativeRank<Us>(rank) < board::relativeRank<Us>(kingRank) ? 3 : 6;
    return std::max(6 * std::abs(file - board::fileOf(king)), w * std::abs(rank - kingRank));
}

// The king shelter of Us: own pawns on the king's rank or ahead of it,
// enemy pawns anywhere on the three shelter files.
template <Color Us>
int shelterOf(Bitboard own, Bitboard enemy, Square king) {
    int kf = board::fileOf(king), kr = board::rankOf(king);
    Bitboard shelter = own & ~ranksBehind<Us>(kr);
    Bitboard edgeFile = board::shelterFiles[0][kf];
    Bitboard middleFile = board::shelterFiles[1][kf];
    Bitboard centreFile = board::shelterFiles[2][kf];
    return shelterEdge[relativeRankNearest<Us>(shelter & edgeFile)] +
           shelterMiddle[relativeRankNearest<Us>(shelter & middleFile)] +
           shelterCentre[relativeRankNearest<Us>(shelter & centreFile)] +
           stormEdge[relativeRankNearest<Us>(enemy & edgeFile)] +
           stormMiddle[relativeRankNearest<Us>(enemy & middleFile)] +
           stormCentre[relativeRankNearest<Us>(enemy & centreFile)] +
           diagonalShelter[std::min(kf, 7 - kf)]
                          [relativeRankNearest<Us>(shelter & board::centreDiagonal[king])];
}

// Groups of adjacent files a..g holding a pawn of the set.
template <PopCount P>
int islandCount(Bitboard pawns) {
    unsigned files = 0;
    for (int f = 0; f < 7; f++)
        if (pawns & board::fileMask[f]) files |= 1u << f;
    return board::popCount<P>(files & ~(files << 1));
}

template <PopCount P>
int filesHolding(Bitboard pawns) {
    unsigned files = 0;
    for (int f = 0; f < 8; f++)
        if (pawns & board::fileMask[f]) files |= 1u << f;
    return board::popCount<P>(files);
}

struct SideResult {
    PackedScore score = 0;  // from Us's point of view
    int shelter = 0;
    int lightPawns = 0, darkPawns = 0;
    int passerFiles = 0;
};

// Shelter, islands and the per-pawn terms of one side, written for White and
// mirrored by the template: ranks are counted from Us's side, "ahead" is toward the
// enemy. The score is from Us's point of view; the caller subtracts Black's.
// minDistance[k] is lowered to the distance of king k from Us's nearest pawn.
template <PopCount P, Color Us>
SideResult evaluateSide(int minDistance[2]) {
    constexpr Color Them = ~Us;
    constexpr int push = board::pawnStep<Us>();
    const Bitboard* bb = board::placement.pieceBB;
    const Bitboard own = bb[board::pieceOf<Us>(board::WhitePawn)];
    const Bitboard enemy = bb[board::pieceOf<Them>(board::WhitePawn)];
    const Bitboard allPawns = own | enemy;
    const Square kings[2] = {board::lowestSquare(bb[board::WhiteKing]),
                             board::lowestSquare(bb[board::BlackKing])};

    SideResult out;

    // 1. Shelter and storm.
    out.shelter = shelterOf<Us>(own, enemy, kings[Us]);

    // 2. Islands.
    out.score -= islandPenalty * islandCount<P>(own);

    // 3. Every pawn of Us, in increasing square order.
    constexpr board::PawnMaskKind attackKind =
        Us == White ? board::WhitePawnAttacks : board::BlackPawnAttacks;
    constexpr board::PawnMaskKind behindKind =
        Us == White ? board::BlackPawnAttacks : board::WhitePawnAttacks;
    constexpr board::PawnMaskKind frontKind =
        Us == White ? board::WhiteFrontSpan : board::BlackFrontSpan;
    constexpr board::PawnMaskKind adjacentBehindKind =
        Us == White ? board::AdjacentSameOrBelow : board::AdjacentSameOrAbove;

    Bitboard passers = 0;  // passed pawns of Us found so far
    for (Bitboard todo = own; todo;) {
        const Square s = board::popLowest(todo);
        const int f = board::fileOf(s), r = board::rankOf(s);
        const int rr = board::relativeRank<Us>(r);

        // a. Colour-complex weight.
        if (board::isLightSquare(s))
            out.lightPawns += pawnSquareWeight[s];
        else
            out.darkPawns += pawnSquareWeight[s];

        // b. King distances.
        for (int k = 0; k < 2; k++)
            minDistance[k] = std::min(minDistance[k], kingDistance<Us>(f, r, kings[k]));

        // c. Gap: an own pawn two files to the left on the same rank, none
        //    on the file between on this rank or ahead of it.
        if (f >= 2 && (own & board::bit(s - 2)) &&
            !(own & board::fileMask[f - 1] & ~ranksBehind<Us>(r)))
            out.score -= gapPenalty;

        const bool doubled = (own & board::fileLine[s]) != 0;
        const bool isolated = (own & board::adjacentFiles[f]) == 0;
        const Bitboard attackSquares = board::pawnMasks[attackKind][s];

        // Backward: no own pawn beside or behind on the adjacent files, and
        // the square the pawn must reach is attacked by an enemy pawn.
        auto backward = [&]() {
            if (own & board::pawnMasks[adjacentBehindKind][s]) return false;
            Square t;
            if (own & attackSquares)
                t = s + push;
            else if (own & board::pawnMasks[attackKind][s + push])
                t = s + 2 * push;
            else
                t = s + 3 * push;
            if (t < 0 || t > 63) return false;  // off the board: nothing attacks it
            return (enemy & board::pawnMasks[attackKind][t]) != 0;
        };

        // d. Closed file.
        if (allPawns & board::pawnMasks[frontKind][s]) {
            if (isolated) {
                if (doubled) out.score -= closedDoubledIsolated;
                out.score -= closedIsolated;
            } else {
                if (doubled) out.score -= closedDoubled;
                if (backward()) out.score -= closedBackward;
            }
            continue;
        }

        // e. Open file.
        if (isolated) {
            if (doubled) out.score -= openDoubledIsolated;
            out.score -= openIsolated;
        } else {
            if (doubled) out.score -= openDoubled;
            if (backward()) out.score -= openBackward;
        }

        // f. Passed or candidate.
        const Bitboard blockers = enemy & board::adjacentFiles[f] & ranksAhead<Us>(r);
        const Bitboard defenders = own & board::pawnMasks[behindKind][s];
        if (blockers) {
            const Bitboard attacked = enemy & attackSquares;
            if (!attacked || board::popCount<P>(attacked) > board::popCount<P>(defenders)) {
                out.score += candidateBonus[rr];
                continue;
            }
        }

        out.score += passedBase[rr];
        if (defenders) out.score += passedDefended[rr];
        if (!(enemy & board::filesWest[f]) || !(enemy & board::filesEast[f]))
            out.score += passedOutside[rr];
        const Bitboard partners =
            passers & board::kingZone2[s] & (board::fileMask[f] | board::adjacentFiles[f]);
        if (partners) {
            const Square partner = board::lowestSquare(partners);
            out.score += passedConnected[rr] +
                         passedConnected[board::relativeRank<Us>(board::rankOf(partner))];
        }
        passers |= board::bit(s);
        out.passerFiles |= 1 << f;
        if (rr > 2) {
            const int stopRank = r + push / 8;
            const int ownDistance = kingDistance<Us>(f, stopRank, kings[Us]);
            const int enemyDistance = kingDistance<Us>(f, stopRank, kings[Them]);
            out.score +=
                pack(0, enemyDistance * passedEnemyKing[rr] - ownDistance * passedOwnKing[rr]);
        }
    }
    return out;
}

// Damps advantages of a side whose pawns stand on few files, fewer
// of them free of enemy pawns.
template <PopCount P>
int drawFactor(Bitboard own, Bitboard enemy) {
    int n = filesHolding<P>(own);
    int unopposed = 0;
    for (int f = 0; f < 8; f++)
        if ((own & board::fileMask[f]) && !(enemy & board::fileMask[f])) unopposed++;
    return std::max(0, 6 - n) * std::max(0, 6 - unopposed);
}

}  // namespace

template <PopCount P>
void computePawnEntry(PawnEntry& entry) {
    const board::PositionState& record = *board::current;
    const Bitboard* bb = board::placement.pieceBB;
    const Bitboard whitePawns = bb[board::WhitePawn], blackPawns = bb[board::BlackPawn];

    entry = PawnEntry{};
    entry.key = record.pawnKey;

    int minDistance[2] = {distanceStart, distanceStart};  // [king colour]
    const SideResult white = evaluateSide<P, White>(minDistance);
    const SideResult black = evaluateSide<P, Black>(minDistance);

    PackedScore score = white.score - black.score;

    // 5. King proximity to the pawns.
    if (whitePawns | blackPawns) score += pack(0, minDistance[Black] - minDistance[White]);

    // 7. A king attacking an enemy pawn that no pawn of its own side defends.
    const Square whiteKing = board::lowestSquare(bb[board::WhiteKing]);
    const Square blackKing = board::lowestSquare(bb[board::BlackKing]);
    if (board::kingAttacks[whiteKing] & blackPawns & ~pawnAttackSet<Black>(blackPawns))
        score += kingAttacksLoosePawn;
    if (board::kingAttacks[blackKing] & whitePawns & ~pawnAttackSet<White>(whitePawns))
        score -= kingAttacksLoosePawn;

    // 8. Castling rights.
    const int rights = record.castleRights;
    if (rights & board::WhiteKingSide) score += castlingRight;
    if (rights & board::WhiteQueenSide) score += castlingRight;
    if (rights & board::BlackKingSide) score -= castlingRight;
    if (rights & board::BlackQueenSide) score -= castlingRight;

    entry.whiteShelter = white.shelter;
    entry.blackShelter = black.shelter;
    entry.whiteLightPawns = std::uint8_t(white.lightPawns);
    entry.blackLightPawns = std::uint8_t(black.lightPawns);
    entry.whiteDarkPawns = std::uint8_t(white.darkPawns);
    entry.blackDarkPawns = std::uint8_t(black.darkPawns);
    entry.whitePasserFiles = std::uint8_t(white.passerFiles);
    entry.blackPasserFiles = std::uint8_t(black.passerFiles);
    entry.whiteDrawFactor = std::uint8_t(drawFactor<P>(whitePawns, blackPawns));
    entry.blackDrawFactor = std::uint8_t(drawFactor<P>(blackPawns, whitePawns));
    entry.score = score;
}

template <PopCount P>
const PawnEntry& probePawnHash() {
    const board::Key pawnKey = board::current->pawnKey;
    PawnEntry& entry = *pawnEntryOf(pawnKey);
    if (entry.key != pawnKey) computePawnEntry<P>(entry);
    return entry;
}

template void computePawnEntry<PopCount::Portable>(PawnEntry&);
template void computePawnEntry<PopCount::Hardware>(PawnEntry&);
template const PawnEntry& probePawnHash<PopCount::Portable>();
template const PawnEntry& probePawnHash<PopCount::Hardware>();

}  // namespace eval
