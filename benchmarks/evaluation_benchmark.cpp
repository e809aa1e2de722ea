// Evaluations per second over positions of the game corpus, with the pawn
// hash warm (every entry already stored) and cold (every probe a miss), in
// both popcount builds. The set-up of each position is a copy of its board
// and record, measured alone by the baseline case.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "shell/startup_tables.h"

namespace {

struct Snapshot {
    board::BoardState placement;
    board::PositionState record;
};

// Every 8th position of the corpus: a few thousand positions from all phases.
const std::vector<Snapshot>& corpusPositions() {
    static const std::vector<Snapshot> positions = [] {
        shell::buildConstantTables();
        std::vector<Snapshot> all;
        std::ifstream in(ZORV_TEST_DATA "/games.txt");
        std::string line;
        for (int n = 0; std::getline(in, line);) {
            if (line.rfind("game", 0) == 0 || line.empty() || n++ % 8) continue;
            const char* error = nullptr;
            if (!board::setupFromFen(line.c_str() + line.find(' ') + 1, &error)) continue;
            all.push_back({board::placement, board::positionStack[0]});
        }
        return all;
    }();
    return positions;
}

void load(const Snapshot& s) {
    board::placement = s.placement;
    std::memcpy(board::positionStack, &s.record, sizeof s.record);
    board::current = board::positionStack;
    board::current->evalKey = 0;
}

template <board::PopCount P, bool WarmPawnHash>
void BM_Evaluate(benchmark::State& state) {
    const auto& positions = corpusPositions();
    for (const Snapshot& s : positions) {
        load(s);
        eval::evaluate<P>();
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const Snapshot& s = positions[i];
        i = i + 1 == positions.size() ? 0 : i + 1;
        load(s);
        if (!WarmPawnHash) eval::pawnEntryOf(s.record.pawnKey)->key = ~s.record.pawnKey;
        eval::evaluate<P>();
        benchmark::DoNotOptimize(board::current->evalScore);
    }
    state.counters["evals/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoadOnly(benchmark::State& state) {
    const auto& positions = corpusPositions();
    std::size_t i = 0;
    for (auto _ : state) {
        load(positions[i]);
        i = i + 1 == positions.size() ? 0 : i + 1;
        benchmark::DoNotOptimize(board::current->key);
    }
}

BENCHMARK(BM_LoadOnly);
BENCHMARK(BM_Evaluate<board::PopCount::Hardware, true>)->Name("BM_Evaluate/hardware/warm");
BENCHMARK(BM_Evaluate<board::PopCount::Hardware, false>)->Name("BM_Evaluate/hardware/cold");
BENCHMARK(BM_Evaluate<board::PopCount::Portable, true>)->Name("BM_Evaluate/portable/warm");
BENCHMARK(BM_Evaluate<board::PopCount::Portable, false>)->Name("BM_Evaluate/portable/cold");

}  // namespace
