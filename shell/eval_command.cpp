// "eval": the static evaluation of the current position, term by term.
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/evaluation_steps.h"
#include "shell/output.h"
#include "shell/uci.h"

namespace shell {

namespace {

using eval::EvalTerm;

// Indexed by the value of EvalTerm, so the names must keep the enum's order; a term added without
// a name would leave a null pointer here for %s.
constexpr const char* termNames[int(EvalTerm::Count)] = {
    "Piece-square", "Pawns, king", "Queens",      "Rooks",        "Knights",
    "Pawn entry",   "Bishops",     "King attack", "Passed pawns", "Threats"};

void sayTerm(const eval::EvalBreakdown& b, EvalTerm t) {
    // The piece-square sum and the pawn entry are kept for both colours at once.
    bool bothSides = t == EvalTerm::PieceSquare || t == EvalTerm::PawnStructure;
    eval::PackedScore w = b.of(t, board::White), k = b.of(t, board::Black);
    // These two terms have no share per colour: their sum is read from the White slot and the row
    // ends there, without Black figures.
    if (bothSides)
        say("%-13s %6d %6d", termNames[int(t)], eval::middlegameOf(w), eval::endgameOf(w));
    else
        say("%-13s %6d %6d %6d %6d", termNames[int(t)], eval::middlegameOf(w), eval::endgameOf(w),
            eval::middlegameOf(k), eval::endgameOf(k));
}

}  // namespace

void evalCommand() {
    eval::EvalBreakdown b;
    eval::evaluateRecord<board::PopCount::Portable>(b);
    const eval::FinalSteps& s = b.steps;

    say("%-13s %13s %13s", "Term", "White mg eg", "Black mg eg");
    for (int t = 0; t < int(EvalTerm::Count); t++) sayTerm(b, EvalTerm(t));
    // Still a middlegame and endgame pair; the phase turns it into one number only in the later
    // steps.
    say("%-13s %6d %6d", "Total", eval::middlegameOf(s.total), eval::endgameOf(s.total));
    // Without a table entry the phase counts to 24 instead of 32, and the steps that rest on
    // s.entry are left out.
    if (s.overflow) {
        say("Material: beyond the table, plain values, phase %d/24", s.phase);
    } else {
        say("Material: score %d, phase %d/32", eval::materialScoreOf(s.entry), s.phase);
        say("Blended: %d", s.blended);
        say("Drawish pawns: %d", s.damped);
        say("Scales: white %d, black %d, applied %d", eval::whiteScaleOf(s.entry),
            eval::blackScaleOf(s.entry), s.scale);
        say("Endgame corrections: score %d, scale %d", s.corrected, s.correctedScale);
    }
    say("Final (White's view): %d", s.score);

    // The figure reported is the engine's own evaluation, run afresh.
    board::current->evalKey = 0;
    // evalKey tells which position the record was evaluated for; zeroed, it no longer vouches for
    // the stored result, so evalScore is worked out anew.
    eval::evaluate();
    say("eval %d", board::current->evalScore);
}

}  // namespace shell
