// The evaluation of the current position with every term recorded, for
// tests that check one term or one step of the final score.
#pragma once

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/evaluation_steps.h"

namespace testing_support {

using eval::EvalBreakdown;

inline EvalBreakdown breakdownOfCurrent() {
    EvalBreakdown b;
    eval::evaluateRecord<board::PopCount::Portable>(b);
    return b;
}

// evalScore of a fresh evaluation of the current record.
inline int freshEvalScore() {
    board::current->evalKey = 0;
    eval::evaluate<board::PopCount::Portable>();
    return board::current->evalScore;
}

}  // namespace testing_support
