// "bench [depth]": a fixed set of positions searched to a fixed depth from
// fresh tables with reports off. The node total is the engine's signature:
// it changes only when the search or the evaluation does.
#include <cstdint>
#include <cstring>

#include "board/fen.h"
#include "board/position.h"
#include "platform/clock.h"
#include "search/move_stats.h"
#include "search/search_run.h"
#include "tablebases/tablebases.h"
#include "search/tt.h"
#include "shell/output.h"
#include "shell/uci.h"

namespace shell {

// Openings, middlegames and endgames, a few mates and a position full of checks.
const char* const BenchPositions[BenchPositionCount] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/ppp2ppp/2n5/3pp3/8/PP6/1BPPPPPP/RN1QKBNR w KQkq - 0 6",
    "rn1qkb1r/pbpppppp/8/1p1P3n/P4PPP/8/1PP1P3/RNBQKBNR b KQkq - 0 6",
    "r2qk1nr/pppb2b1/3p3p/4pPp1/2PnP2P/1P6/PB1PNPB1/RN1QK2R w KQkq - 1 10",
    "r2q1b1r/pp3k2/n1p2pn1/3p4/6Q1/2NP1N2/PPP3P1/R1B1KB2 b Q - 0 13",
    "r1q1k2r/p1p1b3/n3ppn1/2p4p/Pp1P3P/5NP1/1P1NQP2/R1B2RK1 w kq - 0 16",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2krr3/pp3p2/1npb2p1/4P2p/3P1P1P/4N1P1/PP2N3/1K1R3R b - - 0 23",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "8/2p4p/4k1p1/2p1Pp2/p1P1bP2/Pr1pK1PP/3B4/R7 b - - 0 46",
    "8/p1r5/1p5p/1P5k/5b1p/8/1P6/R5BK b - - 16 63",
    "8/8/6R1/3pk2p/3p2PP/3Pp3/4P1K1/1r6 b - - 0 61",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1",
    "8/8/8/5N2/8/p7/8/2NK3k w - - 0 1",
    "8/3k4/8/8/8/4B3/4KB2/2B5 w - - 0 1",
    "8/8/1P6/5pr1/8/4R3/7k/2K5 w - - 0 1",
    "8/2p4P/8/kr6/6R1/8/8/1K6 w - - 0 1",
    "8/8/3P3k/8/1p6/8/1P6/1K3n2 b - - 0 1",
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1",
    "3r1r1k/1p3p1p/p2p4/4n1NN/6bQ/1BPq4/P3p1PP/1R5K w - - 0 1",
    "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1",
    "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1",
};

void benchCommand(int depth) {
    if (depth < 1) depth = BenchDepth;
    if (depth > 60) depth = 60;
    // The same search a GUI's "go depth" starts, without input, reports or
    // helpers: nothing may change the count.
    search::SearchRequest request;
    request.mode = search::SearchMode::Bench;
    request.limits.maxDepth = search::maxDepthFor(depth);

    // Nor may the tables: the count is the same with a path set or not.
    tb::setSuspended(true);
    std::uint64_t total = 0;
    const std::uint32_t start = platform::tickMs();
    for (const char* fen : BenchPositions) {
        search::clearHashTables();
        search::resetMoveStats();
        std::memset(board::positionStack + 1, 0, sizeof board::positionStack - sizeof board::positionStack[0]);
        const char* error = nullptr;
        if (!board::setupFromFen(fen, &error)) continue;
        search::advanceDateForNewPosition();
        total += search::run(request).nodes;
    }
    const std::uint32_t ms = platform::tickMs() - start;
    tb::setSuspended(false);

    newGame(true);
    say("Nodes searched: %llu", static_cast<unsigned long long>(total));
    say("Nodes/second: %llu", static_cast<unsigned long long>(total * 1000 / (ms ? ms : 1)));
}

}  // namespace shell
