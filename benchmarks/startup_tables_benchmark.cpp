// Start-up cost of the evaluation's two solved tables and of every constant
// table together; each engine process pays it once when it starts.
#include <benchmark/benchmark.h>

#include "eval/kpk_bitbase.h"
#include "eval/material_table.h"
#include "shell/startup_tables.h"

namespace {

void BM_MaterialTable(benchmark::State& state) {
    for (auto _ : state) {
        eval::buildMaterialTable();
        benchmark::DoNotOptimize(eval::materialTable[944779]);
    }
}
BENCHMARK(BM_MaterialTable)->Unit(benchmark::kMillisecond);

void BM_KpkBitbase(benchmark::State& state) {
    shell::buildConstantTables();  // the king and pawn attack tables
    for (auto _ : state) {
        eval::buildKpkBitbase();
        benchmark::DoNotOptimize(eval::kpkBitbase[0][12][20]);
    }
}
BENCHMARK(BM_KpkBitbase)->Unit(benchmark::kMillisecond);

void BM_AllConstantTables(benchmark::State& state) {
    for (auto _ : state) {
        shell::buildConstantTables();
        benchmark::DoNotOptimize(eval::kpkBitbase[0][12][20]);
    }
}
BENCHMARK(BM_AllConstantTables)->Unit(benchmark::kMillisecond);

}  // namespace
