#include "tests/test_support.h"

#include <gtest/gtest.h>

#include "board/castling.h"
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

Chess960Mode::Chess960Mode() { board::chess960 = true; }
Chess960Mode::~Chess960Mode() { board::chess960 = false; }

// The usual numbering: light bishop, dark bishop, queen, the knights'
// pair among the squares left, then rook, king, rook on the last three.
std::string chess960StartFen(int number) {
    char back[9] = {};
    int n = number;
    back[2 * (n % 4) + 1] = 'b', n /= 4;
    back[2 * (n % 4)] = 'b', n /= 4;
    auto nthFree = [&](int k) {
        for (int i = 0; i < 8; i++)
            if (!back[i] && k-- == 0) return i;
        return -1;
    };
    back[nthFree(n % 6)] = 'q', n /= 6;
    static constexpr int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                           {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    const int first = nthFree(knights[n][0]), second = nthFree(knights[n][1]);
    back[first] = back[second] = 'n';
    for (char man : {'r', 'k', 'r'}) back[nthFree(0)] = man;
    std::string black(back), white = black;
    for (char& c : white) c = char(c - 'a' + 'A');
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w KQkq - 0 1";
}

void forEachPosition(std::span<const char* const> classical, std::span<const char* const> chess960,
                     const std::function<void(const char* fen)>& body) {
    for (const char* fen : classical) {
        setPosition(fen);
        body(fen);
    }
    Chess960Mode mode;
    for (const char* fen : chess960) {
        setPosition(fen);
        body(fen);
    }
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
