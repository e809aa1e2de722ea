/*
 * Puts a per-record cache and a run-time choice of population-count build in front of
 * evaluateRecord, which does the scoring.
 */
#include "eval/evaluate.h"

#include "eval/evaluation_steps.h"

namespace eval {

namespace {
bool useHardware = false;
}

template <board::PopCount P>
void evaluate() {
    board::PositionState& rec = *board::current;
    if (rec.evalKey == rec.key) return;
    rec.evalKey = rec.key;
    NoTrace trace;
    int s = evaluateRecord<P>(trace);
    // The score arrives from White's view, so with Black to move +50 is stored as -50.
    rec.evalScore = std::int16_t(rec.turn == board::White ? s : -s);
    // Called last, so the hook can read the new evalScore.
    if (afterFullEvaluation) afterFullEvaluation();
}

void evaluate() {
    if (useHardware)
        evaluate<board::PopCount::Hardware>();
    else
        evaluate<board::PopCount::Portable>();
}

void selectBuild(bool hardwarePopCount) { useHardware = hardwarePopCount; }

template void evaluate<board::PopCount::Portable>();
template void evaluate<board::PopCount::Hardware>();

}  // namespace eval
