#include "board/capture_scores.h"

namespace board {

void buildCaptureScores() {}

}  // namespace board
