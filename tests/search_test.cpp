// The node searches: mates found at fixed depths in both colour forms, the
// rules that pin down a single decision (reverse futility, razoring, stand
// pat, target pruning, the clamps, the ply guard, stalemate, draws), and an
// abort in the middle of a deep search.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/console.h"
#include "platform/non_local_exit.h"
#include "search/move_stats.h"
#include "search/node_count.h"
#include "search/root_snapshot.h"
#include "search/search_control.h"
#include "search/search_flags.h"
#include "search/searches.h"
#include "search/tt.h"
#include "shell/engine_state.h"
#include "shell/input_poll.h"
#include "shell/uci.h"
#include "tests/move_reference.h"
#include "tests/search_support.h"
#include "tests/test_support.h"

using namespace board;
using namespace testing_support;
using search::MateValue;

namespace {

std::string moveAt(int ply) {
    MoveText text;
    moveToText(Move(positionStack[ply].bestMove), text);
    return text;
}

// The root set up from fen and evaluated, its evaluation then replaced, so
// that a rule's margin can be met exactly.
void rootWithEval(const char* fen, int evalScore) {
    freshSearchState();
    setPosition(fen);
    eval::evaluate();
    current->evalScore = std::int16_t(evalScore);
}

int qsearchAtRoot(int alpha, int beta, int depth, int flags) {
    return current->turn == White ? search::qsearch<White>(alpha, beta, depth, flags)
                                  : search::qsearch<Black>(alpha, beta, depth, flags);
}

}  // namespace

TEST(SearchMates, FoundAtFixedDepthsInBothColours) {
    struct Case {
        const char* why;
        const char* fen;
        int depth;
        int matePlies;
        const char* firstMove;
    };
    const Case cases[] = {
        {"back rank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 4, 1, "a1a8"},
        {"queen takes f7", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 4, 1,
         "h5f7"},
        {"knight check, bishop mates", "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1",
         10, 3, "d5f6"},
        {"rook sacrifice", "6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 10, 3, "g2g1"},
        {"king hunt", "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 10, 5, "f8c5"},
        {"smothered", "3r1r1k/1p3p1p/p2p4/4n1NN/6bQ/1BPq4/P3p1PP/1R5K w - - 0 1", 6, 5, "g5f7"},
        {"rook and bishop", "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 6, 5, "f6a6"},
    };
    for (const Case& c : cases) {
        for (bool mirrored : {false, true}) {
            const std::string fen = mirrored ? mirroredFen(c.fen) : c.fen;
            const std::string first = mirrored ? mirroredMoveText(c.firstMove) : c.firstMove;
            const int mate = MateValue - c.matePlies;
            freshSearchState();
            setPosition(fen);
            EXPECT_EQ(scoutAtRoot(mate, c.depth, search::ProbeInQuiescence), mate) << c.why << " " << fen;
            EXPECT_EQ(moveAt(0), first) << c.why << " " << fen;
            // Nothing better than the mate exists.
            freshSearchState();
            setPosition(fen);
            EXPECT_LT(scoutAtRoot(mate + 1, c.depth, search::ProbeInQuiescence), mate + 1) << c.why;
        }
    }
}

TEST(SearchMates, PinnedManDoesNotBlockACheck) {
    // The knight could step between rook and king, but the bishop pins it:
    // mate, in the scout search and in the quiescence evasion search alike.
    const char* fen = "4r2k/8/8/8/1b6/8/1n1N1P2/4KR2 w - - 0 1";
    for (bool mirrored : {false, true}) {
        freshSearchState();
        setPosition(mirrored ? mirroredFen(fen) : fen);
        EXPECT_EQ(scoutAtRoot(-MateValue + 1, 4, search::ProbeInQuiescence), -MateValue);
        eval::evaluate();
        const int q = current->turn == White ? search::qsearchEvasion<White>(-30000, 0, 1, 0)
                                             : search::qsearchEvasion<Black>(-30000, 0, 1, 0);
        EXPECT_EQ(q, -MateValue);
    }
}

TEST(SearchRules, MarginsAndClamps) {
    // Kings and one white pawn: no pawn near promotion, nobody in check.
    const char* quiet = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";

    // Reverse futility up to depth 13: 400 - 90 - 16 x 13 = 102, nothing searched.
    rootWithEval(quiet, 400);
    EXPECT_EQ(search::scoutSearch<White>(100, 13, 0), 102);
    EXPECT_EQ(nodeCount, 0u);
    rootWithEval(quiet, 400);
    search::scoutSearch<White>(100, 14, 0);
    EXPECT_GT(nodeCount, 0u);

    // Razoring at depth 3: the quiescence value (the stand pat, -97) or eval + 50.
    rootWithEval(quiet, -100);
    EXPECT_EQ(search::scoutSearch<White>(0, 3, 0), -50);

    // Stand pat above beta: eval + 3, no move generated or made.
    rootWithEval(quiet, 100);
    EXPECT_EQ(qsearchAtRoot(89, 90, 1, 0), 103);
    EXPECT_EQ(nodeCount, 0u);

    // 300 below alpha pawns are no longer targets: the pawn on d5 is not
    // taken, and the fail low says at most eval + 200.
    rootWithEval("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", -300);
    EXPECT_EQ(qsearchAtRoot(0, 1, 1, 0), -100);
    EXPECT_EQ(nodeCount, 0u);
    rootWithEval("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", -150);
    qsearchAtRoot(0, 1, 1, 0);
    EXPECT_GT(nodeCount, 0u);
}

TEST(SearchRules, QuiescenceDepthEndsChecks) {
    // Only a rook check is there to try; alpha 100 above the evaluation.
    struct Case {
        int depth;
        bool checksTried;
    };
    const Case cases[] = {{1, true}, {0, true}, {-1, false}, {-3, false}};
    for (const Case& c : cases) {
        freshSearchState();
        setPosition("4k3/8/8/8/8/8/8/4K2R w - - 0 1");
        eval::evaluate();
        const int eval = current->evalScore;
        qsearchAtRoot(eval + 100, eval + 200, c.depth, 0);
        EXPECT_EQ(nodeCount > 0, c.checksTried) << "depth " << c.depth;
    }
}

TEST(SearchRules, QuietHashMoveUnderNullWindowStaysBelowBeta) {
    const char* fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    freshSearchState();
    setPosition(fen);
    eval::evaluate();
    const int beta = current->evalScore + 200;
    search::ttStoreLower(textToMove("e2e4"), beta - 100, 1);
    EXPECT_EQ(qsearchAtRoot(beta - 1, beta, 1, search::ProbeInQuiescence), beta - 1);
    EXPECT_EQ(nodeCount, 0u);
    // With a wider window the move is searched.
    qsearchAtRoot(beta - 50, beta, 1, search::ProbeInQuiescence);
    EXPECT_GT(nodeCount, 0u);
}

TEST(SearchRules, FailHardFromDepthTen) {
    // Taking the queen wins far more than beta; the null move is switched
    // off so that the capture decides.
    const char* winning = "4k3/8/8/3q4/4P3/8/8/R3K3 w - - 0 1";
    freshSearchState();
    setPosition(winning);
    EXPECT_EQ(scoutAtRoot(0, 10, search::SkipNull | search::NeedEval), 0);
    freshSearchState();
    setPosition(winning);
    EXPECT_GT(scoutAtRoot(0, 9, search::SkipNull | search::NeedEval), 0);

    const char* losing = "3qk3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    freshSearchState();
    setPosition(losing);
    EXPECT_EQ(scoutAtRoot(0, 12, search::SkipNull | search::NeedEval), -1);
    freshSearchState();
    setPosition(losing);
    EXPECT_LT(scoutAtRoot(0, 9, search::SkipNull | search::NeedEval), -1);
}

TEST(SearchRules, StalemateScoresZeroAndStoresBothBounds) {
    freshSearchState();
    setPosition("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    // A low beta keeps the node out of futility, depth 14 out of reverse futility.
    EXPECT_EQ(scoutAtRoot(-2000, 14, search::NeedEval), 0);
    search::TtEntry e;
    ASSERT_TRUE(search::ttPeek(current->key, e));
    EXPECT_EQ(e.lowDepth, 127);
    EXPECT_EQ(e.highDepth, 127);
    EXPECT_EQ(e.lowValue, 0);
    EXPECT_EQ(e.highValue, 0);
}

TEST(SearchRules, DrawsByRuleScoreZero) {
    freshSearchState();
    setPosition(StartFen);
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) playOnRoot(m);
    EXPECT_EQ(scoutAtRoot(50, 10, search::CheckDraws | search::ProbeInQuiescence), 0);
    EXPECT_EQ(scoutAtRoot(-50, 10, search::CheckDraws | search::ProbeInQuiescence), 0);

    freshSearchState();
    setPosition("4k3/8/8/8/8/8/3QP3/4K3 w - - 0 1");
    EXPECT_GT(scoutAtRoot(50, 10, search::CheckDraws | search::ProbeInQuiescence), 0);
    // Past the fifty-move limit (the clock alone decides, before any
    // look at the key history).
    current->halfMoveClock = 101;
    EXPECT_EQ(scoutAtRoot(50, 10, search::CheckDraws | search::ProbeInQuiescence), 0);
}

TEST(SearchRules, PlyGuardHoldsWhateverTheFlags) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    for (int flags : {0, search::CheckDraws}) {
        freshSearchState();
        setPosition(fen);
        eval::evaluate();
        positionStack[MaxSearchPly] = positionStack[0];
        current = positionStack + MaxSearchPly;
        EXPECT_EQ(search::scoutSearch<White>(0, 10, flags), current->evalScore);
        EXPECT_EQ(nodeCount, 0u);
        // From record 126 the quiescence search moves to 127 and no further.
        search::qsearch<White>(-30000, 30000, 1, 0);
        EXPECT_EQ(current, positionStack + MaxSearchPly);
    }
    // A chain of null moves from near the end of the stack stays on it.
    freshSearchState();
    setPosition(fen);
    eval::evaluate();
    positionStack[MaxSearchPly - 1] = positionStack[0];
    current = positionStack + MaxSearchPly - 1;
    search::scoutSearch<White>(-500, 40, 0);
    EXPECT_EQ(current, positionStack + MaxSearchPly - 1);
    current = positionStack;
}

namespace {

// Standard input from a pipe, as a GUI would send it.
struct PipedInput {
    int saved = dup(0);
    int fds[2] = {-1, -1};
    PipedInput(const char* text) {
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], text, std::strlen(text)), ssize_t(std::strlen(text)));
        dup2(fds[0], 0);
        platform::resetInputForTests();
    }
    ~PipedInput() {
        dup2(saved, 0);
        close(saved);
        close(fds[0]);
        close(fds[1]);
        platform::resetInputForTests();
    }
};

struct TableCopies {
    std::vector<unsigned char> tt, pv;
    std::uint16_t history[16][64];
    std::int16_t gain[16][4096];
    std::vector<PositionState> records;
    std::uint16_t date;

    void save() {
        const std::size_t ttBytes = (std::size_t(ttMappedMask) + 4) * 16;
        tt.assign(ttBase, ttBase + ttBytes);
        const auto* pvBytes = reinterpret_cast<const unsigned char*>(search::pvHashTable);
        pv.assign(pvBytes, pvBytes + (std::size_t(search::pvMappedMask) + 4) * 16);
        std::memcpy(history, search::history, sizeof history);
        std::memcpy(gain, search::gain, sizeof gain);
        records.assign(positionStack + 1, positionStack + StackSize);
        date = search::ttDate;
    }
    void restore() const {
        std::memcpy(ttBase, tt.data(), tt.size());
        std::memcpy(search::pvHashTable, pv.data(), pv.size());
        std::memcpy(search::history, history, sizeof history);
        std::memcpy(search::gain, gain, sizeof gain);
        std::copy(records.begin(), records.end(), positionStack + 1);
        search::ttDate = date;
    }
};

const char* const gameMoves[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"};

void setUpGame() {
    setPosition(StartFen);
    for (const char* m : gameMoves) playOnRoot(m);
}

}  // namespace

TEST(SearchAbort, StopLeavesTheRootAsItWas) {
    KeptEngineState kept;  // the installed poll
    freshSearchState();
    setUpGame();
    const BoardState placementBefore = placement;
    const PositionState rootBefore = positionStack[0];
    const int topBefore = historyTop;
    std::vector<Key> keysBefore(keyHistory, keyHistory + historyTop + 1);

    {
        // A reset that arrives during the search waits for its end.
        PipedInput input("isready\nucinewgame\nsetoption name Clear Hash\nstop\n");
        shell::installInputPoll();
        search::control.searching = true;
        search::control.infiniteMode = true;
        search::control.stopRequested = false;
        search::saveRootSnapshot();
        if (ZORV_MARK_JUMP_POINT(search::rootAbort) == 0) {
            scoutAtRoot(1, 60, search::ProbeInQuiescence);
            ADD_FAILURE() << "the search ended without being stopped";
        }
        search::restoreRootSnapshot();
        search::inSearchPoll = nullptr;
        search::control.searching = false;
        search::control.infiniteMode = false;
        EXPECT_TRUE(search::control.stopRequested);
        EXPECT_TRUE(shell::engine.pending.newGame);
        search::control.stopRequested = false;
        shell::engine.pending = {};
        EXPECT_FALSE(platform::inputPending()) << "the poll left a command unread";
    }
    EXPECT_GT(nodeCount, 16384u);
    EXPECT_EQ(std::memcmp(&placement, &placementBefore, sizeof placement), 0);
    EXPECT_EQ(std::memcmp(&positionStack[0], &rootBefore, sizeof rootBefore), 0);
    EXPECT_EQ(current, positionStack);
    ASSERT_EQ(historyTop, topBefore);
    EXPECT_TRUE(std::equal(keysBefore.begin(), keysBefore.end(), keyHistory));

    // The next search from what the abort left behind finds what a search
    // from the freshly set-up game finds with the same tables.
    TableCopies tables;
    tables.save();
    search::resetNodeCounts();
    const int afterAbort = scoutAtRoot(0, 12, search::ProbeInQuiescence);
    const std::uint64_t nodesAfterAbort = nodeCount;

    tables.restore();
    setUpGame();
    search::resetNodeCounts();
    EXPECT_EQ(scoutAtRoot(0, 12, search::ProbeInQuiescence), afterAbort);
    EXPECT_EQ(nodeCount, nodesAfterAbort);
}

// The deferred reset itself; when it runs between commands is the session
// tests' (UciHeldMove, UciCommandsBetween).
TEST(ShellResets, APendingNewGameIsAppliedWhenDue) {
    KeptEngineState kept;  // the new game's clock
    freshSearchState();
    setUpGame();
    shell::engine.pending.newGame = true;
    shell::applyPendingResets();
    EXPECT_FALSE(shell::engine.pending.newGame);
    EXPECT_EQ(exportFen().substr(0, 56), std::string(StartFen).substr(0, 56));
}

namespace {

int openPvAtRoot(int depth) {
    current = positionStack;
    eval::evaluate();
    return current->turn == White ? search::openPvSearch<White>(depth) : search::openPvSearch<Black>(depth);
}

}  // namespace

TEST(PvSearch, MatesAreExactInBothColours) {
    struct Case {
        const char* fen;
        int depth;
        int matePlies;
        const char* firstMove;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 4, 1, "a1a8"},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 6, 3, "d5f6"},
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 6, 3, "g2g1"},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 10, 5, "f8c5"},
        // A quiet first move, which a null-window search at the root prunes.
        {"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 6, 3, "a1a6"},
    };
    for (const Case& c : cases) {
        for (bool mirrored : {false, true}) {
            const std::string fen = mirrored ? mirroredFen(c.fen) : c.fen;
            freshSearchState();
            setPosition(fen);
            EXPECT_EQ(openPvAtRoot(c.depth), MateValue - c.matePlies) << fen;
            EXPECT_EQ(moveAt(0), mirrored ? mirroredMoveText(c.firstMove) : c.firstMove) << fen;
        }
    }
}

TEST(PvSearch, TerminalPositionsAndTheOption) {
    // Mated without an evasion: the score, and both tables left alone.
    freshSearchState();
    setPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    eval::evaluate();
    EXPECT_EQ(search::pvSearch<Black>(-MateValue, MateValue, 8, 0), -MateValue);
    search::TtEntry e;
    search::PvTtEntry pv;
    EXPECT_FALSE(search::ttPeek(current->key, e));
    EXPECT_EQ(search::pvHashProbe(current->key, pv), nullptr);

    // Stalemate: 0, both bounds 0 at depth 127 and the PV hash likewise.
    freshSearchState();
    setPosition("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    eval::evaluate();
    EXPECT_EQ(search::pvSearch<Black>(-100, 100, 8, 0), 0);
    ASSERT_TRUE(search::ttPeek(current->key, e));
    EXPECT_EQ(e.lowDepth, 127);
    EXPECT_EQ(e.highDepth, 127);
    ASSERT_NE(search::pvHashProbe(current->key, pv), nullptr);
    EXPECT_EQ(pv.depth, 127);
    EXPECT_EQ(pv.value, 0);

    // A deep enough exact entry answers the node only with the option on;
    // either way it feeds both bounds of the table.
    for (bool option : {true, false}) {
        freshSearchState();
        setPosition(StartFen);
        eval::evaluate();
        search::pvHashStore(textToMove("e2e4"), 77, 20, 0, 0);
        search::options.usePvHash = option;
        const int v = search::pvSearch<White>(-MateValue, MateValue, 8, 0);
        search::options.usePvHash = true;
        EXPECT_EQ(v == 77 && nodeCount == 0, option);
        ASSERT_TRUE(search::ttPeek(current->key, e));
        if (option) {
            EXPECT_EQ(e.lowValue, 77);
            EXPECT_EQ(e.highValue, 77);
        }
    }
}
