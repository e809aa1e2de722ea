// The piece terms of the evaluation: blocked pawns, queens, rooks, knights
// and bishops (mobility, attacks on enemy men, pins, outposts, files and
// ranks), the king attack and the threat terms. Each term returns its value
// from the point of view of Us and adds what it finds to the record's
// attack, pin and threat sets and to the king-attack counts of the context.
#pragma once

#include "board/bitboard.h"
#include "eval/eval_context.h"
#include "eval/packed_score.h"

namespace eval {

// The context from the placement, and the record's sets as far as they are
// known before any piece is looked at: pawn attacks, king zones, pawn
// threats, empty pin sets, and the pawn share of each king attack.
void startEvaluation(EvalContext& c, board::PositionState& record);

template <board::PopCount P, board::Color Us>
PackedScore pawnAndKingTerms(EvalContext& c);
template <board::PopCount P, board::Color Us>
PackedScore queenTerms(EvalContext& c);
template <board::PopCount P, board::Color Us>
PackedScore rookTerms(EvalContext& c);
template <board::PopCount P, board::Color Us>
PackedScore knightTerms(EvalContext& c);
// Reads the pawn entry's colour-square sums.
template <board::PopCount P, board::Color Us>
PackedScore bishopTerms(EvalContext& c);
// A plain middlegame value; reads the pawn entry's shelter of the enemy king.
template <board::PopCount P, board::Color Us>
int kingAttackTerm(const EvalContext& c);
// Needs the complete threat set.
template <board::Color Us>
PackedScore threatTerms(const EvalContext& c);

}  // namespace eval
