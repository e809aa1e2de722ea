#include "search/reports.h"

#include "board/legal_moves.h"
#include "board/legality.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/tt.h"

namespace search {

board::Move nextLineMove() {
    using namespace board;
    // The fifty-move rule draws at 100 plies (the search allows one more,
    // for a mate on the last).
    if (isDrawByRule() || current->halfMoveClock >= 100) return 0;
    const Move move = ttBestMoveForPv(current->key);
    // The legality test reads the evaluation's attack sets.
    eval::evaluate();
    if (!move) return 0;
    const bool pseudoLegal = current->turn == White ? isPseudoLegal<White>(move) : isPseudoLegal<Black>(move);
    return pseudoLegal && isLegalMove(move) ? move : 0;
}

const ReportSink silentReports = {
    [](int, bool) {},
    [](board::Move, int) {},
    [](int, int, int, int) {},
    [](int, int) {},
    [] {},
};

}  // namespace search
