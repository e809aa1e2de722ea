/*
 * Scores one side's foremost pawn on each file the pawn entry marks, skipping pawns below relative
 * rank 3, counted from 0. Bonuses for a clear way ahead add up by rank, and own pieces blocking it
 * cost points in endings with few piece types.
 */
#include "eval/passed_pawns.h"

#include "eval/piece_weights.h"

namespace eval {

using namespace board;

template <Color Us>
PackedScore passerTerms(const EvalContext& c) {
    constexpr Color Them = ~Us;
    const PositionState& rec = *c.record;
    const Bitboard ourMinors = knightsOf<Us>() | bishopsOf<Us>();
    const Bitboard theirMinorsAndRooks = knightsOf<Them>() | bishopsOf<Them>() | rooksOf<Them>();
    int files = Us == White ? c.pawnEntry->whitePasserFiles : c.pawnEntry->blackPasserFiles;
    PackedScore v = 0;
    for (; files; files &= files - 1) {
        int f = __builtin_ctz(unsigned(files));
        Bitboard onFile = c.pawns[Us] & fileMask[f];
        if (!onFile) continue;
        Square s = foremostSquare<Us>(onFile);
        int r = relativeRankOf<Us>(s);
        if (r <= 2) continue;
        Bitboard front = frontSpan<Us>(s);

        // The king penalty is endgame only and doubles with each rank: 4 at r = 3, 32 at r = 6.
        if (!(ourMinors | queensOf<Us>())) {
            if (r == 6 && (front & rooksOf<Us>())) v -= RookInFrontOfPasser;
            // The own king in front leaves the pawn to an enemy rook behind it.
            if ((front & c.kingBB[Us]) && (rooksOf<Them>() & fileMask[f]))
                v -= pack(0, 1 << (r - 1));
        }
        if (!(c.occupied & bit(s + pawnStep<Us>()))) v += passerFreeStop[r];
        if (!(front & c.men[Us])) v += passerNoOwnAhead[r];
        if (!(front & c.men[Them])) v += passerNoEnemyAhead[r];
        // One square ahead that they attack and we do not forfeits this bonus; contested squares
        // do not.
        if (!(front & rec.attacks[Them] & ~rec.attacks[Us])) v += passerSafePath[r];

        // Without a queen, Us has only king and pawns here, so the bonus below is skipped.
        if (!(ourMinors | rooksOf<Us>())) {
            if (r == 6 && (front & queensOf<Us>()))
                v -= QueenInFrontOfPasser;
            else if (!queensOf<Us>())
                continue;
            if (!theirMinorsAndRooks) v += passerQueenEnding[r];
        }
    }
    return v;
}

template PackedScore passerTerms<White>(const EvalContext&);
template PackedScore passerTerms<Black>(const EvalContext&);

}  // namespace eval
