// Search speed: fixed-depth null-window searches from a dozen positions of
// all phases, each from fresh tables and statistics, so that every run
// visits the same tree. A node is a made move, the null move included.
//
// At each depth of a small iterative deepening a few null windows narrow
// on the value, starting from the previous depth's result, so that both
// fail-high and fail-low trees are searched as in a real search; a single
// window per depth would mostly fail high and cost a few hundred nodes.
// The depth of each position is chosen for a few tenths of a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "board/fen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "eval/pawn_hash.h"
#include "search/move_stats.h"
#include "search/node_count.h"
#include "search/search_flags.h"
#include "search/searches.h"
#include "search/tt.h"
#include "shell/startup_tables.h"

namespace {

struct Position {
    const char* name;
    const char* fen;
    int depth;  // the last depth of the series, in half-plies
};

// Openings, middlegames and endgames; most from the game corpus, a few
// well-known test positions.
constexpr Position Positions[] = {
    {"start", board::StartFen, 28},
    {"opening_w", "r1bqkbnr/ppp2ppp/2n5/3pp3/8/PP6/1BPPPPPP/RN1QKBNR w KQkq - 0 6", 24},
    {"opening_b", "rn1qkb1r/pbpppppp/8/1p1P3n/P4PPP/8/1PP1P3/RNBQKBNR b KQkq - 0 6", 26},
    {"middle_w1", "r2qk1nr/pppb2b1/3p3p/4pPp1/2PnP2P/1P6/PB1PNPB1/RN1QK2R w KQkq - 1 10", 24},
    {"middle_b1", "r2q1b1r/pp3k2/n1p2pn1/3p4/6Q1/2NP1N2/PPP3P1/R1B1KB2 b Q - 0 13", 26},
    {"middle_w2", "r1q1k2r/p1p1b3/n3ppn1/2p4p/Pp1P3P/5NP1/1P1NQP2/R1B2RK1 w kq - 0 16", 24},
    {"middle_w3", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 24},
    {"middle_b2", "2krr3/pp3p2/1npb2p1/4P2p/3P1P1P/4N1P1/PP2N3/1K1R3R b - - 0 23", 26},
    {"ending_b1", "8/2p4p/4k1p1/2p1Pp2/p1P1bP2/Pr1pK1PP/3B4/R7 b - - 0 46", 30},
    {"ending_b2", "8/p1r5/1p5p/1P5k/5b1p/8/1P6/R5BK b - - 16 63", 30},
    {"ending_b3", "8/8/6R1/3pk2p/3p2PP/3Pp3/4P1K1/1r6 b - - 0 61", 34},
    {"ending_w1", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 30},
};

constexpr int FirstDepth = 4;
constexpr int WindowsPerDepth = 8;  // a bound on the narrowing; it seldom needs more than four

// Engine tables once, as at start-up, and a 16 MiB transposition table.
bool engineReady() {
    static const bool ready = [] {
        shell::buildConstantTables();
        eval::selectBuild(platform::hasPopcntInstruction());
        eval::afterFullEvaluation = search::updateGain;
        platform::adviseHugePages(eval::pawnHash, sizeof eval::pawnHash);
        search::inSearchPoll = nullptr;
        search::ttCount = 1048576;
        search::ttMask = search::ttCount - 4;
        return search::createHashTables();
    }();
    return ready;
}

// What a fresh engine holds before its first search, with the position set up.
bool freshRoot(const char* fen) {
    search::clearHashTables();
    search::resetMoveStats();
    std::memset(board::positionStack + 1, 0, sizeof board::positionStack - sizeof board::positionStack[0]);
    const char* error = nullptr;
    if (!board::setupFromFen(fen, &error)) return false;
    search::resetNodeCounts();
    board::current = board::positionStack;
    eval::evaluate();
    return true;
}

template <board::Color Us>
int scoutAt(int beta, int depth) {
    return search::scoutSearch<Us>(beta, depth, search::ProbeInQuiescence);
}

// The depth series from the root; false when the search did not come back
// to the root, which would make its count meaningless.
template <board::Color Us>
bool searchSeries(int lastDepth) {
    int guess = 0;
    for (int depth = FirstDepth; depth <= lastDepth; depth += 2) {
        int lower = -search::MateValue, upper = search::MateValue;
        for (int w = 0; w < WindowsPerDepth && lower < upper; w++) {
            const int beta = guess == lower ? guess + 1 : guess;
            guess = scoutAt<Us>(beta, depth);
            if (guess < beta)
                upper = guess;
            else
                lower = guess;
        }
    }
    benchmark::DoNotOptimize(guess);
    return board::current == board::positionStack;
}

// Searches one position from fresh state; returns its nodes, or -1 on failure.
std::int64_t searchPosition(benchmark::State& state, const Position& p) {
    state.PauseTiming();
    const bool ready = freshRoot(p.fen);
    state.ResumeTiming();
    if (!ready) return -1;
    const bool ok = board::current->turn == board::White ? searchSeries<board::White>(p.depth)
                                                         : searchSeries<board::Black>(p.depth);
    return ok ? std::int64_t(board::nodeCount) : -1;
}

void report(benchmark::State& state, double nodesPerRun) {
    const double runs = double(state.iterations());
    state.counters["nodes"] = nodesPerRun;
    state.counters["nps"] = benchmark::Counter(nodesPerRun * runs, benchmark::Counter::kIsRate);
}

void BM_SearchPosition(benchmark::State& state) {
    const Position& p = Positions[state.range(0)];
    state.SetLabel(p.name);
    if (!engineReady()) {
        state.SkipWithError("no memory for the hash tables");
        return;
    }
    std::int64_t nodes = 0;
    for (auto _ : state) {
        nodes = searchPosition(state, p);
        if (nodes < 0) break;
    }
    if (nodes < 0)
        state.SkipWithError("position refused or search left the root");
    else
        report(state, double(nodes));
}
BENCHMARK(BM_SearchPosition)
    ->DenseRange(0, int(std::size(Positions)) - 1)
    ->Unit(benchmark::kMillisecond);

// The whole set in one run: the figure to compare between builds.
void BM_SearchAll(benchmark::State& state) {
    if (!engineReady()) {
        state.SkipWithError("no memory for the hash tables");
        return;
    }
    std::int64_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const Position& p : Positions) {
            const std::int64_t nodes = searchPosition(state, p);
            if (nodes < 0) {
                total = -1;
                break;
            }
            total += nodes;
        }
        if (total < 0) break;
    }
    if (total < 0)
        state.SkipWithError("position refused or search left the root");
    else
        report(state, double(total));
}
BENCHMARK(BM_SearchAll)->Unit(benchmark::kMillisecond);

}  // namespace
