#include "tests/test_support.h"

#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/move_stats.h"
#include "shell/startup_tables.h"

namespace testing_support {

void initEngineTables() {
    static bool built = false;
    if (!built) {
        shell::buildConstantTables();
        eval::afterFullEvaluation = search::updateGain;
    }
    built = true;
}

void setPosition(const std::string& fen) {
    initEngineTables();
    const char* error = nullptr;
    ASSERT_TRUE(board::setupFromFen(fen.c_str(), &error)) << fen << ": " << error;
}

void playOnRoot(const std::string& moveText) {
    board::Move move = board::textToMove(moveText.c_str());
    board::makeMoveForTurn(move);
    board::positionStack[0] = board::positionStack[1];
    board::current = board::positionStack;
}

bool isLegalAfter(const std::string& fen, const std::vector<std::string>& moves, const std::string& moveText) {
    setPosition(fen);
    for (const std::string& m : moves) playOnRoot(m);
    eval::evaluate();
    return moveText.size() >= 4 && board::isLegalMove(board::textToMove(moveText.c_str()));
}

}  // namespace testing_support
