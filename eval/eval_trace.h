// What one evaluation adds up, for the "eval" command. The evaluation is
// written once against a trace sink; the engine's own build passes NoTrace,
// whose calls compile away, so the breakdown can never drift from the score.
#pragma once

#include "board/types.h"
#include "eval/material_table.h"
#include "eval/packed_score.h"

namespace eval {

enum class EvalTerm : int {
    PieceSquare,
    PawnsAndKing,
    Queens,
    Rooks,
    Knights,
    PawnStructure,
    Bishops,
    KingAttack,
    PassedPawns,
    Threats,
    Count
};

// The steps from the packed total to the stored score, White's view.
struct FinalSteps {
    PackedScore total = 0;
    bool overflow = false;
    MaterialEntry entry = 0;
    int phase = 0;      // of the material entry, or of the fallback (out of 24)
    int blended = 0;    // the blend plus the material score
    int damped = 0;     // after the drawish pawn structure
    int scale = 0;      // the better side's factor before the corrections
    int corrected = 0;  // after the endgame corrections
    int correctedScale = 0;
    int score = 0;
};

struct NoTrace {
    void term(EvalTerm, board::Color, PackedScore) {}
    void finish(const FinalSteps&) {}
};

// Every term summed per side, and the final steps.
struct EvalBreakdown {
    PackedScore terms[int(EvalTerm::Count)][2] = {};
    FinalSteps steps;
    void term(EvalTerm t, board::Color us, PackedScore v) { terms[int(t)][us] += v; }
    void finish(const FinalSteps& s) { steps = s; }
    PackedScore of(EvalTerm t, board::Color us) const { return terms[int(t)][us]; }
};

}  // namespace eval
