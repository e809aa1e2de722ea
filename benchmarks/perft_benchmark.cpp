// Perft speed, and what one perft node costs: every interior node runs the
// full evaluation (the generators read its attack and pin sets), then the
// legal move list, then a make and unmake per child; leaves are counted
// from their parent's list and never visited.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "board/fen.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "shell/perft.h"
#include "shell/startup_tables.h"

namespace {

constexpr const char* Middlegame =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

void setUp(const char* fen) {
    static bool built = false;
    if (!built) shell::buildConstantTables();
    built = true;
    const char* error = nullptr;
    board::setupFromFen(fen, &error);
}

// Nodes that get evaluated: the root and every node above the last ply.
std::uint64_t interiorNodes(int depth) {
    std::uint64_t nodes = 0;
    for (int d = 0; d < depth; d++) nodes += shell::perft(d);
    return nodes;
}

void perftOf(benchmark::State& state, const char* fen) {
    setUp(fen);
    const int depth = int(state.range(0));
    const std::uint64_t interior = interiorNodes(depth);
    std::uint64_t leaves = 0;
    for (auto _ : state) {
        board::current->evalKey = 0;
        leaves = shell::perft(depth);
        benchmark::DoNotOptimize(leaves);
    }
    const double runs = double(state.iterations());
    state.counters["leaves/s"] =
        benchmark::Counter(double(leaves) * runs, benchmark::Counter::kIsRate);
    state.counters["interior/s"] =
        benchmark::Counter(double(interior) * runs, benchmark::Counter::kIsRate);
}

void BM_PerftStartPosition(benchmark::State& state) { perftOf(state, board::StartFen); }
BENCHMARK(BM_PerftStartPosition)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_PerftMiddlegame(benchmark::State& state) { perftOf(state, Middlegame); }
BENCHMARK(BM_PerftMiddlegame)->Arg(4)->Unit(benchmark::kMillisecond);

// The three parts of an interior node, in the middlegame position.
void BM_NodeEvaluation(benchmark::State& state) {
    setUp(Middlegame);
    for (auto _ : state) {
        board::current->evalKey = 0;
        eval::evaluate();
        benchmark::DoNotOptimize(board::current->evalScore);
    }
}
BENCHMARK(BM_NodeEvaluation);

void BM_NodeLegalMoves(benchmark::State& state) {
    setUp(Middlegame);
    eval::evaluate();
    board::Move moves[board::MaxLegalMoves];
    for (auto _ : state) benchmark::DoNotOptimize(board::legalMovesForTurn(moves));
}
BENCHMARK(BM_NodeLegalMoves);

void BM_NodeMakeUnmakeAll(benchmark::State& state) {
    setUp(Middlegame);
    eval::evaluate();
    board::Move moves[board::MaxLegalMoves];
    const int count = board::legalMovesForTurn(moves);
    for (auto _ : state) {
        for (int i = 0; i < count; i++) {
            board::makeMove<board::White>(moves[i]);
            board::unmakeMove<board::White>(moves[i]);
        }
        benchmark::ClobberMemory();
    }
    state.counters["moves"] = count;
}
BENCHMARK(BM_NodeMakeUnmakeAll);

}  // namespace
