// The evaluation of the current record, written once against a trace sink
// (eval_trace.h): the order of the terms matters, because each adds to the
// attack and threat sets and king-attack counts that later terms read.
#pragma once

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/endgame_rules.h"
#include "eval/eval_context.h"
#include "eval/eval_trace.h"
#include "eval/material_table.h"
#include "eval/passed_pawns.h"
#include "eval/pawn_structure.h"
#include "eval/piece_terms.h"

namespace eval {

namespace detail {

// Material of the fallback, per pawn, minor piece, rook and queen.
constexpr PackedScore PlainPawn = pack(80, 125), PlainMinor = pack(265, 355),
                      PlainRook = pack(405, 610), PlainQueen = pack(800, 1150);

// Without a material entry (more men of a kind than the index counts):
// plain material values, blended over 24 phase steps, no scaling.
template <board::PopCount P>
int overflowScore(PackedScore total, FinalSteps& steps) {
    using namespace board;
    const Bitboard* bb = placement.pieceBB;
    int phase = 0;
    PackedScore material = 0;
    for (int us = White; us <= Black; us++) {
        int pawns = popCount<P>(bb[WhitePawn + us]);
        int minors = popCount<P>(bb[WhiteKnight + us] | bb[WhiteLightBishop + us] |
                                 bb[WhiteDarkBishop + us]);
        int rooks = popCount<P>(bb[WhiteRook + us]);
        int queens = popCount<P>(bb[WhiteQueen + us]);
        phase += minors + 2 * rooks + 4 * queens;
        PackedScore side =
            PlainPawn * pawns + PlainMinor * minors + PlainRook * rooks + PlainQueen * queens;
        material += us == White ? side : -side;
    }
    phase = phase < 24 ? phase : 24;
    PackedScore x = total + material;
    steps.overflow = true;
    steps.phase = phase;
    return (middlegameOf(x) * phase + endgameOf(x) * (24 - phase)) / 24;
}

template <board::Color Us>
int drawDamped(int s, const PawnEntry& e) {
    if constexpr (Us == board::White) {
        int over = s < 100 ? s : 100;
        return s - ((over * e.whiteDrawFactor) >> 6);
    } else {
        int over = -s < 100 ? -s : 100;
        return s + ((over * e.blackDrawFactor) >> 6);
    }
}

template <board::Color Us>
int scaledScore(const EvalContext& c, MaterialEntry e, int s, FinalSteps& steps) {
    s = drawDamped<Us>(s, *c.pawnEntry);
    int f = Us == board::White ? whiteScaleOf(e) : blackScaleOf(e);
    steps.damped = s;
    steps.scale = f;
    endgameCorrections<Us>(c, e, s, f);
    steps.corrected = s;
    steps.correctedScale = f;
    return (f * s) / 15;
}

}  // namespace detail

// Fills the current record's attack, pin and threat sets and returns its
// score from White's point of view. Does not look at or set evalKey.
template <board::PopCount P, class Trace>
int evaluateRecord(Trace& trace) {
    using namespace board;
    PositionState& rec = *current;
    EvalContext c;
    startEvaluation(c, rec);
    PackedScore total = rec.pstScore;
    trace.term(EvalTerm::PieceSquare, White, total);
    auto add = [&](EvalTerm term, Color us, PackedScore v) {
        trace.term(term, us, v);
        total += us == White ? v : -v;
    };

    add(EvalTerm::PawnsAndKing, White, pawnAndKingTerms<P, White>(c));
    add(EvalTerm::Queens, White, queenTerms<P, White>(c));
    add(EvalTerm::Rooks, White, rookTerms<P, White>(c));
    add(EvalTerm::Knights, White, knightTerms<P, White>(c));
    add(EvalTerm::PawnsAndKing, Black, pawnAndKingTerms<P, Black>(c));
    add(EvalTerm::Queens, Black, queenTerms<P, Black>(c));
    add(EvalTerm::Rooks, Black, rookTerms<P, Black>(c));
    add(EvalTerm::Knights, Black, knightTerms<P, Black>(c));

    c.pawnEntry = &probePawnHash<P>();
    add(EvalTerm::PawnStructure, White, c.pawnEntry->score);

    add(EvalTerm::Bishops, White, bishopTerms<P, White>(c));
    add(EvalTerm::Bishops, Black, bishopTerms<P, Black>(c));
    // Plain numbers: they change the middlegame half only.
    add(EvalTerm::KingAttack, White, kingAttackTerm<P, White>(c));
    add(EvalTerm::KingAttack, Black, kingAttackTerm<P, Black>(c));

    add(EvalTerm::PassedPawns, White, passerTerms<White>(c));
    add(EvalTerm::Threats, White, threatTerms<White>(c));
    add(EvalTerm::PassedPawns, Black, passerTerms<Black>(c));
    add(EvalTerm::Threats, Black, threatTerms<Black>(c));

    FinalSteps steps;
    steps.total = total;
    int s;
    if (rec.material & materialOverflow) {
        s = detail::overflowScore<P>(total, steps);
    } else {
        MaterialEntry e = materialTable[rec.material];
        int phase = phaseOf(e);
        int x = middlegameOf(total) * phase + endgameOf(total) * (32 - phase);
        s = std::int16_t(x / 32 + materialScoreOf(e));
        steps.entry = e;
        steps.phase = phase;
        steps.blended = s;
        s = s > 0 ? detail::scaledScore<White>(c, e, s, steps)
                  : detail::scaledScore<Black>(c, e, s, steps);
    }
    steps.score = s;
    trace.finish(steps);
    return s;
}

}  // namespace eval
