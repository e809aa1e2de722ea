// "go perft N": leaf counts of the legal move tree, per root move.
#include <cstring>

#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "eval/evaluate.h"
#include "search/move_stats.h"
#include "shell/output.h"
#include "shell/perft.h"
#include "shell/uci.h"

namespace shell {

namespace {

using namespace board;

template <Color Us>
std::uint64_t perftFrom(int depth) {
    constexpr Color Them = ~Us;
    eval::evaluate();
    Move moves[MaxLegalMoves];
    const int count = legalMoves<Us>(moves);
    if (depth == 1) return std::uint64_t(count);
    std::uint64_t leaves = 0;
    for (int i = 0; i < count; i++) {
        makeMove<Us>(moves[i]);
        leaves += perftFrom<Them>(depth - 1);
        unmakeMove<Us>(moves[i]);
    }
    return leaves;
}

// The evaluations of a perft run would otherwise feed the gain statistic.
std::int16_t savedGain[16][4096];

}  // namespace

std::uint64_t perft(int depth) {
    if (depth <= 0) return 1;
    return current->turn == White ? perftFrom<White>(depth) : perftFrom<Black>(depth);
}

void perftCommand(int depth) {
    // The records of the stack bound the depth.
    constexpr int MaxPerftDepth = MaxSearchPly - 1;
    if (depth > MaxPerftDepth) {
        say("info string perft depth %d is too deep, using %d", depth, MaxPerftDepth);
        depth = MaxPerftDepth;
    }
    std::memcpy(savedGain, search::gain, sizeof savedGain);
    std::uint64_t total = 1;
    if (depth > 0) {
        total = 0;
        eval::evaluate();
        Move moves[MaxLegalMoves];
        const int count = legalMovesForTurn(moves);
        for (int i = 0; i < count; i++) {
            makeMoveForTurn(moves[i]);
            const std::uint64_t leaves = perft(depth - 1);
            unmakeMoveForTurn(moves[i]);
            MoveText text;
            moveToText(moves[i], text);
            say("%s: %llu", text, static_cast<unsigned long long>(leaves));
            total += leaves;
        }
    }
    std::memcpy(search::gain, savedGain, sizeof savedGain);
    say("%s", "");
    say("Nodes searched: %llu", static_cast<unsigned long long>(total));
}

}  // namespace shell
