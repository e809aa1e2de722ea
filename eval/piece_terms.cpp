/*
 * Scores the men of one side at a time from bitboards. startEvaluation has to run first: it fills
 * the context and resets the record's sets. It leaves two things to be supplied, the record's
 * slider attacks and the context's pawn entry. The queen, rook, knight and bishop terms walk their
 * pieces once, return a packed score and collect attacks, king blockers, threats and king-attacker
 * counts on the way. They can run in any order among themselves, but kingAttackTerm needs the
 * finished counts of its own side, and threatTerms needs the threats found by both sides.
 */
#include "eval/piece_terms.h"

#include "board/magics.h"
#include "eval/piece_weights.h"

namespace eval {

using namespace board;

namespace {

// Files b to g, relative ranks 4 to 6, and no enemy pawn on an adjacent
// file ahead that could ever drive the piece away.
template <Color Us>
bool isOutpost(const EvalContext& c, Square s) {
    constexpr Color Them = ~Us;
    int f = fileOf(s), r = relativeRankOf<Us>(s);
    // Ranks are 0-based here, so 3 to 5 are the fourth to sixth. A White knight on e5 (file 4,
    // rank 4) fails when Black has a pawn on d6 or f7; a Black pawn on d4 has already passed it
    // and does not matter.
    return f >= 1 && f <= 6 && r >= 3 && r <= 5 &&
           !(c.pawns[Them] & adjacentFiles[f] & ranksAhead<Us>(rankOf(s)));
}

// The lone man between a slider on s and the enemy king, or 0 when there
// are none or more than one. Only lines through both squares count.
template <Color Us>
Bitboard loneBlocker(const EvalContext& c, Square s, Bitboard lines) {
    constexpr Color Them = ~Us;
    // Without this test a rook standing on the king's diagonal could report a blocker on a line it
    // cannot use.
    if (!(lines & c.kingBB[Them])) return 0;
    Bitboard between = betweenMask[s][c.king[Them]] & c.occupied;
    // The blocker may be of either colour: an enemy man is pinned, an own man can step aside and
    // uncover an attack.
    return between && !moreThanOne(between) ? between : 0;
}

// Counts a piece once however many zone squares it hits, so the count is of attackers, not of
// attacked squares. kingAttackTerm uses it as an index into the 16 entries of kingAttackScale;
// with at most 15 men beside the king it stays in range.
template <Color Us>
void countKingAttacker(EvalContext& c, Bitboard a, int weight) {
    if (a & c.kingZone[~Us]) {
        c.kingAttackers[Us]++;
        c.kingAttackWeight[Us] += weight;
    }
}

// Tells whether a rook or queen on the far ranks has something there to work against. The
// sixth-rank and seventh-rank bonuses are not paid without it.
template <Color Us>
bool enemyPawnOrKingOn(const EvalContext& c, Bitboard ranks) {
    return ((c.pawns[~Us] | c.kingBB[~Us]) & ranks) != 0;
}

template <Color Us>
bool enemyKingOnRelativeRank(const EvalContext& c, int relativeRank) {
    return relativeRankOf<Us>(c.king[~Us]) == relativeRank;
}

// Looks only at the file in front of the rook. An own pawn there ends it with 0, king bonus
// included. Otherwise exactly one file weight is picked, and an enemy pawn takes precedence over a
// minor even when the minor stands nearer.
template <Color Us>
PackedScore rookFileTerm(const EvalContext& c, Square s) {
    constexpr Color Them = ~Us;
    Bitboard front = frontSpan<Us>(s);
    if (front & c.pawns[Us]) return 0;
    PackedScore v;
    if (Bitboard theirPawns = front & c.pawns[Them]) {
        // Rearmost as Us sees it, so this is the pawn the rook meets first. An enemy pawn on a
        // neighbouring file further up counts as its guard, whether it protects the pawn now or
        // would have to advance to do so.
        Square x = rearmostSquare<Us>(theirPawns);
        bool guarded = c.pawns[Them] & adjacentFiles[fileOf(x)] & ranksAhead<Us>(rankOf(x));
        v = guarded ? RookHalfOpenFileGuardedPawn : RookHalfOpenFile;
    } else if (Bitboard minors =
                   front & (knightsOf<Them>() | bishopsOf<Them>()) & c.record->pawnAttacks[Them]) {
        // Only minors protected by an enemy pawn get here; an unprotected one leaves the file
        // counted as open.
        Square x = rearmostSquare<Us>(minors);
        bool lever = c.pawns[Us] & adjacentFiles[fileOf(x)] & ranksBehind<Us>(rankOf(x));
        v = lever ? RookFileGuardedMinorLever : RookFileGuardedMinor;
    } else {
        v = RookOpenFile;
    }
    // Comes on top of the weight picked above, and men standing between the rook and the king are
    // not considered.
    if (front & c.kingBB[Them]) v += RookFileHoldsKing;
    return v;
}

// The cases are 0-based relative ranks: 5, 6 and 7 are the sixth, seventh and eighth.
template <Color Us>
PackedScore rookRankTerm(const EvalContext& c, Square s, Bitboard a) {
    switch (relativeRankOf<Us>(s)) {
        case 6:
            if (!enemyPawnOrKingOn<Us>(c, relativeRankMask<Us>(6) | relativeRankMask<Us>(7)))
                return 0;
            // Two rooks that see each other along the seventh both pass this test, so with the
            // enemy king on the eighth the pair scores 2 * (20, 50) = (40, 100).
            return (a & (rooksOf<Us>() | queensOf<Us>()) & relativeRankMask<Us>(6)) &&
                           enemyKingOnRelativeRank<Us>(c, 7)
                       ? RookOnSeventhDoubled
                       : RookOnSeventh;
        case 7:
            return enemyKingOnRelativeRank<Us>(c, 7) ? RookOnEighth : 0;
        case 5:
            return enemyPawnOrKingOn<Us>(c, relativeRankMask<Us>(5) | relativeRankMask<Us>(6) |
                                                relativeRankMask<Us>(7))
                       ? RookOnSixth
                       : 0;
        default:
            return 0;
    }
}

}  // namespace

// The pawn attacks of both sides are computed between the two loops because the second loop reads
// those of the opponent. pawnEntry is only cleared here and must be set before bishopTerms or
// kingAttackTerm dereferences it.
void startEvaluation(EvalContext& c, PositionState& record) {
    const Bitboard* bb = placement.pieceBB;
    c.record = &record;
    c.pawnEntry = nullptr;
    c.occupied = bb[White] | bb[Black];
    for (int us = White; us <= Black; us++) {
        c.men[us] = bb[us];
        c.pawns[us] = bb[WhitePawn + us];
        c.kingBB[us] = bb[WhiteKing + us];
        // Both sides must have a king, since its square is used as an index right away.
        c.king[us] = lowestSquare(c.kingBB[us]);
        c.kingZone[us] = kingAttacks[c.king[us]];
    }
    record.pawnAttacks[White] = pawnAttackSet<White>(c.pawns[White]);
    record.pawnAttacks[Black] = pawnAttackSet<Black>(c.pawns[Black]);
    for (int us = White; us <= Black; us++) {
        int them = us ^ 1;
        // area holds the squares without an own man that no enemy pawn attacks. area2 adds the
        // enemy pieces guarded by a pawn, but not the guarded pawns, so a minor still gets credit
        // for hitting a protected piece.
        c.area[us] = ~(c.men[us] | record.pawnAttacks[them]);
        c.area2[us] = c.area[us] | (c.men[them] & ~c.pawns[them]);
        record.attacks[us] = record.pawnAttacks[us] | c.kingZone[us];
        record.kingBlockers[us] = 0;
        // All pawns together count as one attacker and add no weight; they only move the scale.
        // Queen and knight alone give 55 * 4 >> 3 = 27, and with a pawn joining in 55 * 9 >> 3 =
        // 61.
        c.kingAttackers[us] = (record.pawnAttacks[us] & c.kingZone[them]) ? 1 : 0;
        c.kingAttackWeight[us] = 0;
    }
    // One set for both colours. It starts with the pieces attacked by pawns, and the rook, knight
    // and bishop terms later add the more valuable pieces they hit.
    record.pawnThreats = (record.pawnAttacks[Black] & c.men[White] & ~c.pawns[White]) |
                         (record.pawnAttacks[White] & c.men[Black] & ~c.pawns[Black]);
}

// A pawn is blocked by a man of either colour on the square ahead, so three blocked pawns cost 3 *
// (3, 10) = (9, 30).
template <PopCount P, Color Us>
PackedScore pawnAndKingTerms(EvalContext& c) {
    constexpr Color Them = ~Us;
    PackedScore v = -BlockedPawn * popCount<P>(pawnsForward<Us>(c.pawns[Us]) & c.occupied);
    // Loose means that no enemy pawn protects it. The bonus is paid once, however many such pawns
    // the king touches.
    if (c.kingZone[Us] & c.pawns[Them] & ~c.record->pawnAttacks[Them]) v += KingNextToLoosePawn;
    return v;
}

template <PopCount P, Color Us>
PackedScore queenTerms(EvalContext& c) {
    constexpr Color Them = ~Us;
    PositionState& rec = *c.record;
    PackedScore v = 0;
    for (Bitboard queens = queensOf<Us>(); queens;) {
        Square s = popLowest(queens);
        Bitboard a = rec.sliderAttacks[s];
        rec.attacks[Us] |= a;
        if (Bitboard pinned = loneBlocker<Us>(c, s, queenLines[s])) {
            // Filed under the colour of the slider, not of the blocker, so the set of Us can hold
            // men of both sides.
            rec.kingBlockers[Us] |= pinned;
            int code = placement.squares[lowestSquare(pinned)];
            // The blocker is known to stand on a queen line, so one that is not on a diagonal must
            // be on a file or rank.
            v += (bishopLines[s] & pinned) ? queenDiagPin<Us>().value[code]
                                           : queenLinePin<Us>().value[code];
        }
        countKingAttacker<Us>(c, a, QueenAttackWeight);
        if (a & c.kingZone[Us]) v += QueenNearOwnKing;
        // Paid once per queen, however many men it hits. Men guarded by an enemy pawn are outside
        // area and do not count.
        if (a & c.men[Them] & c.area[Us]) v += QueenHitsMan;
        if (rec.pawnAttacks[Them] & bit(s)) v -= QueenHitByPawn;
        v += QueenMobility * popCount<P>(a & c.area[Us]);
        if (relativeRankOf<Us>(s) == 6 &&
            enemyPawnOrKingOn<Us>(c, relativeRankMask<Us>(6) | relativeRankMask<Us>(7))) {
            bool withRook =
                (a & rooksOf<Us>() & relativeRankMask<Us>(6)) && enemyKingOnRelativeRank<Us>(c, 7);
            v += withRook ? QueenOnSeventhWithRook : QueenOnSeventh;
        }
    }
    return v;
}

template <PopCount P, Color Us>
PackedScore rookTerms(EvalContext& c) {
    constexpr Color Them = ~Us;
    PositionState& rec = *c.record;
    PackedScore v = 0;
    for (Bitboard rooks = rooksOf<Us>(); rooks;) {
        Square s = popLowest(rooks);
        Bitboard a = rec.sliderAttacks[s];
        rec.attacks[Us] |= a;
        if (Bitboard pinned = loneBlocker<Us>(c, s, rookLines[s])) {
            rec.kingBlockers[Us] |= pinned;
            v += rookPin<Us>().value[placement.squares[lowestSquare(pinned)]];
        }
        // Only own pawns and squares attacked by enemy pawns are taken out, so squares held by own
        // pieces count as mobility and doubled rooks count each other.
        v += RookMobility * popCount<P>(a & ~(c.pawns[Us] | rec.pawnAttacks[Them]));
        countKingAttacker<Us>(c, a, RookAttackWeight);
        if (a & c.kingZone[Us]) v += RookNearOwnKing;
        if (a & c.pawns[Them] & c.area[Us]) v += RookHitsPawn;
        if (a & (knightsOf<Them>() | bishopsOf<Them>()) & c.area[Us]) v += RookHitsMinor;
        if (Bitboard queens = a & queensOf<Them>()) {
            // The queen counts as threatened even when it is guarded; threatTerms picks this up
            // when it runs for the other side.
            rec.pawnThreats |= queens;
            v += RookHitsQueen;
        }
        if (rec.pawnAttacks[Them] & bit(s)) v -= RookHitByPawn;
        v += rookFileTerm<Us>(c, s);
        if (isOutpost<Us>(c, s) && (rec.pawnAttacks[Us] & bit(s))) {
            // Only what the rook sees sideways makes the outpost active; the file is scored by
            // rookFileTerm.
            Bitboard alongRank = a & rankMask[rankOf(s)];
            v += (alongRank & ((c.men[Them] & c.area[Us]) | c.kingZone[Them])) ? RookOutpostActive
                                                                               : RookOutpost;
        }
        v += rookRankTerm<Us>(c, s, a);
    }
    return v;
}

template <PopCount P, Color Us>
PackedScore knightTerms(EvalContext& c) {
    constexpr Color Them = ~Us;
    PositionState& rec = *c.record;
    PackedScore v = 0;
    for (Bitboard knights = knightsOf<Us>(); knights;) {
        Square s = popLowest(knights);
        Bitboard a = knightAttacks[s];
        rec.attacks[Us] |= a;
        countKingAttacker<Us>(c, a, KnightAttackWeight);
        // Only squares in front of the knight count, so a retreat adds nothing.
        v += KnightMobility * popCount<P>(a & c.area2[Us] & ranksAhead<Us>(rankOf(s)));
        if (a & c.kingZone[Us]) v += KnightNearOwnKing;
        if (a & c.pawns[Them] & c.area2[Us]) v += KnightHitsPawn;
        if (a & bishopsOf<Them>() & c.area2[Us]) v += KnightHitsBishop;
        if (Bitboard majors = a & (rooksOf<Them>() | queensOf<Them>())) {
            rec.pawnThreats |= majors;
            v += KnightHitsMajor;
        }
        if (rec.pawnAttacks[Them] & bit(s)) v -= KnightHitByPawn;
        if (isOutpost<Us>(c, s)) {
            // The three outcomes exclude each other. A pawn-supported White knight on e5 with a
            // target gets (11, 13) + (3, 3) = (14, 16); without a target it gets (4, 6) and no
            // centre bonus.
            if (!(rec.pawnAttacks[Us] & bit(s))) {
                v += KnightOutpostUnsupported;
            } else if (a & ((c.men[Them] & c.area2[Us]) | c.kingZone[Them])) {
                v += relativeRankOf<Us>(s) == 4 ? KnightOutpostFifth : KnightOutpostFourthSixth;
                if (fileOf(s) == 3 || fileOf(s) == 4) v += KnightOutpostCentre;
            } else {
                v += KnightOutpostIdle;
            }
        }
    }
    return v;
}

template <PopCount P, Color Us>
PackedScore bishopTerms(EvalContext& c) {
    constexpr Color Them = ~Us;
    PositionState& rec = *c.record;
    const PawnEntry& e = *c.pawnEntry;
    // Own pawns on the bishop's colour hem it in; enemy pawns on it are targets.
    int ownLight = Us == White ? e.whiteLightPawns : e.blackLightPawns;
    int ownDark = Us == White ? e.whiteDarkPawns : e.blackDarkPawns;
    int theirLight = Us == White ? e.blackLightPawns : e.whiteLightPawns;
    int theirDark = Us == White ? e.blackDarkPawns : e.whiteDarkPawns;
    PackedScore v = 0;
    for (Bitboard bishops = bishopsOf<Us>(); bishops;) {
        Square s = popLowest(bishops);
        Bitboard a = rec.sliderAttacks[s];
        Bitboard ahead = ranksAhead<Us>(rankOf(s));
        rec.attacks[Us] |= a;
        if (Bitboard pinned = loneBlocker<Us>(c, s, bishopLines[s])) {
            rec.kingBlockers[Us] |= pinned;
            v += bishopPin<Us>().value[placement.squares[lowestSquare(pinned)]];
        }
        countKingAttacker<Us>(c, a, BishopAttackWeight);
        v += BishopMobility * popCount<P>(a & c.area2[Us] & ahead);
        if (a & c.kingZone[Us]) v += BishopNearOwnKing;
        if (a & c.pawns[Them] & c.area2[Us]) v += BishopHitsPawn;
        if (a & knightsOf<Them>() & c.area2[Us]) v += BishopHitsKnight;
        if (Bitboard majors = a & (rooksOf<Them>() | queensOf<Them>())) {
            rec.pawnThreats |= majors;
            v += BishopHitsMajor;
        }
        if (rec.pawnAttacks[Them] & bit(s)) v -= BishopHitByPawn;
        bool light = isLightSquare(s);
        Bitboard colour = light ? LightSquares : DarkSquares;
        // Enemy pawn sums on the bishop's colour weigh half. With 7 for the own pawns and 5 for
        // the enemy's, 7 + (5 >> 1) = 9 and the bishop loses (9, 9).
        int hemming = light ? (theirLight >> 1) + ownLight : (theirDark >> 1) + ownDark;
        v -= BishopOwnColourPawn * hemming;
        // area2 contains no pawn that is guarded by another pawn, so only targets without pawn
        // protection count.
        v += BishopTargetPawn * popCount<P>(c.area2[Us] & colour & c.pawns[Them] & ahead);
        if (isOutpost<Us>(c, s) && (rec.pawnAttacks[Us] & bit(s)))
            v += (a & ((c.men[Them] & c.area2[Us]) | c.kingZone[Them])) ? BishopOutpostActive
                                                                        : BishopOutpost;
    }
    return v;
}

template <PopCount P, Color Us>
int kingAttackTerm(const EvalContext& c) {
    // The shelter belongs to the king under attack, hence the opposite colour.
    int shelter = Us == White ? c.pawnEntry->blackShelter : c.pawnEntry->whiteShelter;
    // Shelter is added before the reduction below and therefore shrinks with it. Rook and knight
    // as the only attackers give 40 * 4 >> 3 = 20; with a shelter of 0, no queen and just these
    // two pieces left, 20 * 2 >> 3 = 5 remains.
    int attack = ((c.kingAttackWeight[Us] * kingAttackScale[c.kingAttackers[Us]]) >> 3) + shelter;
    // Without a queen the attack is only as strong as the pieces left to carry it.
    if (!queensOf<Us>())
        attack = (attack * popCount<P>(knightsOf<Us>() | bishopsOf<Us>() | rooksOf<Us>())) >> 3;
    return attack;
}

template <Color Us>
PackedScore threatTerms(const EvalContext& c) {
    constexpr Color Them = ~Us;
    PackedScore v = 0;
    // These are the men of Us, so the piece terms of the opponent must have run before. A single
    // threatened man costs nothing.
    if (moreThanOne(c.record->pawnThreats & c.men[Us])) v -= TwoMenThreatened;
    // One bonus however many rooks and queens stand on the file. A pawn of either colour anywhere
    // on it, even behind the king, selects the closed weight.
    Bitboard kingFile = fileMask[fileOf(c.king[Them])];
    if ((rooksOf<Us>() | queensOf<Us>()) & kingFile)
        v += (kingFile & (c.pawns[White] | c.pawns[Black])) ? MajorOnClosedKingFile
                                                            : MajorOnKingFile;
    return v;
}

// The template bodies live in this source file, so each combination used elsewhere has to be
// instantiated here or the program will not link. A new term needs its lines for both colours and,
// if it counts bits, both PopCount modes.
template PackedScore pawnAndKingTerms<PopCount::Portable, White>(EvalContext&);
template PackedScore queenTerms<PopCount::Portable, White>(EvalContext&);
template PackedScore rookTerms<PopCount::Portable, White>(EvalContext&);
template PackedScore knightTerms<PopCount::Portable, White>(EvalContext&);
template PackedScore bishopTerms<PopCount::Portable, White>(EvalContext&);
template int kingAttackTerm<PopCount::Portable, White>(const EvalContext&);
template PackedScore pawnAndKingTerms<PopCount::Portable, Black>(EvalContext&);
template PackedScore queenTerms<PopCount::Portable, Black>(EvalContext&);
template PackedScore rookTerms<PopCount::Portable, Black>(EvalContext&);
template PackedScore knightTerms<PopCount::Portable, Black>(EvalContext&);
template PackedScore bishopTerms<PopCount::Portable, Black>(EvalContext&);
template int kingAttackTerm<PopCount::Portable, Black>(const EvalContext&);
template PackedScore pawnAndKingTerms<PopCount::Hardware, White>(EvalContext&);
template PackedScore queenTerms<PopCount::Hardware, White>(EvalContext&);
template PackedScore rookTerms<PopCount::Hardware, White>(EvalContext&);
template PackedScore knightTerms<PopCount::Hardware, White>(EvalContext&);
template PackedScore bishopTerms<PopCount::Hardware, White>(EvalContext&);
template int kingAttackTerm<PopCount::Hardware, White>(const EvalContext&);
template PackedScore pawnAndKingTerms<PopCount::Hardware, Black>(EvalContext&);
template PackedScore queenTerms<PopCount::Hardware, Black>(EvalContext&);
template PackedScore rookTerms<PopCount::Hardware, Black>(EvalContext&);
template PackedScore knightTerms<PopCount::Hardware, Black>(EvalContext&);
template PackedScore bishopTerms<PopCount::Hardware, Black>(EvalContext&);
template int kingAttackTerm<PopCount::Hardware, Black>(const EvalContext&);
template PackedScore threatTerms<White>(const EvalContext&);
template PackedScore threatTerms<Black>(const EvalContext&);

}  // namespace eval
