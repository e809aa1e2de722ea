// The engine playing through its standard input, one command at a time as
// a GUI sends them: best moves under every kind of limit, the answers in
// the corner cases, stop and ponderhit, fixed-node searches, bench and epd.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "platform/shared_memory.h"
#include "smp/shared_layout.h"
#include "tests/engine_session.h"
#include "tests/test_support.h"

using testing_support::allowedProcessors;
using testing_support::childrenOf;
using testing_support::EngineSession;
using testing_support::moveOf;

namespace {

long long nodesOf(const std::string& finalLine) { return testing_support::nodesIn(finalLine); }

// The string is compared as well as fed in: NewGameDuringASearchFollowsIt expects "d" to print
// exactly this text after "Fen: ", so the castling field, the dash and both counters must stay in
// the form the engine prints.
const std::string Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// There are no pawns and the halfmove counter is 0, so a walk from here only has to avoid captures
// and repeats, and its hundredth ply brings the counter to exactly 100.
constexpr const char* FiftyMoveStart = "4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1";

// A hundred moves without a capture, a pawn move or a repeated position:
// random walks over unseen positions (a fixed seed) until one gets there.
std::string fiftyReversibleMoves() {
    // The generator lives outside the attempt loop, so a new attempt goes on with fresh numbers
    // instead of repeating the walk that just failed. The standard fixes what mt19937 yields for a
    // seed, and the plain remainder used below keeps the walk the same with any library.
    std::mt19937 random(7);
    for (int attempt = 0; attempt < 100; attempt++) {
        testing_support::setPosition(FiftyMoveStart);
        // The starting key goes in first, so that coming back to the starting position counts as a
        // repeat too.
        std::set<board::Key> seen{board::current->key};
        std::string text;
        int ply = 0;
        for (; ply < 100; ply++) {
            eval::evaluate();
            board::Move moves[board::MaxLegalMoves];
            const int n = board::legalMovesForTurn(moves);
            std::vector<board::Move> fresh;
            for (int i = 0; i < n; i++) {
                // An occupied target square means a capture, which would set the fifty-move
                // counter back to zero.
                if (board::placement.squares[board::moveTo(moves[i])]) continue;
                // The key of the position after a move is known only once the move is made, so
                // each candidate is played, looked up and taken back before the next one is tried.
                board::makeMoveForTurn(moves[i]);
                if (!seen.count(board::current->key)) fresh.push_back(moves[i]);
                board::unmakeMoveForTurn(moves[i]);
            }
            // A dead end leaves ply below 100, so the text gathered so far is dropped and the next
            // attempt starts again from the root.
            if (fresh.empty()) break;
            const board::Move move = fresh[random() % fresh.size()];
            // The lambda is called on the spot, so the move's text is written while the board
            // still shows the position before the move; only then does playOnRoot get it. The
            // first move has no blank before it, the others have one.
            testing_support::playOnRoot([&] {
                board::MoveText t;
                board::moveToText(move, t);
                text += std::string(ply ? " " : "") + t;
                return std::string(t);
            }());
            seen.insert(board::current->key);
        }
        if (ply == 100) return text;
    }
    // ADD_FAILURE records the failure but does not return, so the caller goes on with an empty
    // move list.
    ADD_FAILURE() << "no walk of a hundred new positions";
    return "";
}

}  // namespace

TEST(UciPlay, LimitedSearchesAnswerLegalMoves) {
    struct Case {
        const char* go;
    };
    const Case cases[] = {{"go depth 5"}, {"go movetime 300"}, {"go wtime 2000 btime 2000 winc 100 binc 100"},
                          {"go nodes 20000"}, {"go wtime 60000 btime 60000 movestogo 2"},
                          // Malformed limits still end in a legal move.
                          {"go wtime"}, {"go depth 4 searchmoves"}, {"go depth 4 searchmoves e2e4 zz"}, {"go movetime -5"}};
    for (const Case& c : cases) {
        // A new engine for each case keeps the hash table and clock of one search from helping or
        // hiding the next.
        EngineSession engine;
        engine.send("position startpos moves e2e4 c7c5");
        engine.send(c.go);
        const std::string best = engine.waitFor("bestmove");
        ASSERT_FALSE(best.empty()) << c.go;
        // The legality check replays the same two moves that were sent, so an answer for the wrong
        // side or an older position fails.
        EXPECT_TRUE(testing_support::isLegalAfter(Start, {"e2e4", "c7c5"}, moveOf(best))) << c.go << ": " << best;
        EXPECT_EQ(testing_support::finalLineCount(engine), 1) << c.go;
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
    }
}

TEST(UciPlay, NodeLimitIsKeptClosely) {
    EngineSession engine;
    engine.send("position startpos");
    engine.send("go nodes 30000");
    ASSERT_FALSE(engine.waitFor("bestmove").empty());
    const std::string nodes = testing_support::lastFinalLine(engine);
    // The budget must be spent in full, and the overshoot is bounded: 30000 and 31999 pass, 29999
    // and 32000 fail.
    EXPECT_GE(nodesOf(nodes), 30000);
    EXPECT_LT(nodesOf(nodes), 30000 + 2000);
}

TEST(UciPlay, PositionsWithoutASearchToMake) {
    // Mated, and stalemated: the answer is the null move, at once.
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        EngineSession engine;
        engine.send(std::string("position fen ") + fen);
        engine.send("go wtime 10000 btime 10000");
        // The whole line is compared, so a ponder move after the null move would fail as well.
        EXPECT_EQ(engine.waitFor("bestmove"), "bestmove 0000") << fen;
    }
    // One legal move under a clock: a short search, then the next search
    // of the game runs as usual.
    EngineSession engine;
    // White's king on b6 covers a7 and b7, so b8 is the only square left to the black king.
    engine.send("position fen k7/8/1K6/8/8/8/8/7R b - - 0 1");
    engine.send("go wtime 60000 btime 60000");
    EXPECT_EQ(moveOf(engine.waitFor("bestmove")), "a8b8");
    engine.send("position startpos");
    engine.send("go depth 3");
    EXPECT_FALSE(engine.waitFor("bestmove", 20000).empty());
}

TEST(UciPlay, RepeatedRootIsSearched) {
    EngineSession engine;
    // The knights go out and come back, so the root is the starting position for the second time.
    // A search that scored the repeated root as a draw would stop after a handful of nodes, which
    // is what the node count below rules out.
    engine.send("position startpos moves g1f3 g8f6 f3g1 f6g8");
    engine.send("go depth 6");
    const std::string best = engine.waitFor("bestmove");
    EXPECT_TRUE(testing_support::isLegalAfter(Start, {"g1f3", "g8f6", "f3g1", "f6g8"}, moveOf(best))) << best;
    const std::string nodes = testing_support::lastFinalLine(engine);
    EXPECT_GT(nodesOf(nodes), 1000) << "the root was not searched";
}

TEST(UciPlay, MateIsReportedAndPlayed) {
    EngineSession engine;
    engine.send("position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1");
    engine.send("go depth 8");
    EXPECT_EQ(moveOf(engine.waitFor("bestmove")), "d5f6");
    const std::string nodes = testing_support::lastFinalLine(engine);
    // UCI counts mates in moves, not plies: the knight check, the capture on f6 and the bishop's
    // mate on f7 are three plies and make "mate 2".
    EXPECT_NE(nodes.find("score mate 2"), std::string::npos) << nodes;
}

TEST(UciPlay, StopAndPonderhit) {
    {
        // Nothing running, nothing deferred: nothing to say.
        EngineSession engine;
        engine.send("stop");
        engine.send("ponderhit");
        // "isready" serves as a fence: whatever the engine printed before "readyok" has been read
        // by then, so the counts of zero below mean silence and not output still on its way.
        engine.send("isready");
        EXPECT_EQ(engine.waitFor("readyok"), "readyok");
        EXPECT_EQ(testing_support::countLines(engine, "bestmove"), 0);
        EXPECT_EQ(testing_support::countLines(engine, "info"), 0);
    }
    {
        // An infinite search answers once, when stopped.
        EngineSession engine;
        engine.send("position startpos");
        engine.send("go infinite");
        // Waiting for a deeper line proves that the search is really running; without it the
        // missing bestmove below could just mean that nothing had started.
        ASSERT_FALSE(engine.waitFor("info depth 4").empty());
        engine.send("isready");
        EXPECT_EQ(engine.waitFor("readyok"), "readyok");
        EXPECT_EQ(testing_support::countLines(engine, "bestmove"), 0);
        engine.send("stop");
        EXPECT_FALSE(engine.waitFor("bestmove").empty());
        // A second fence after the answer gives a duplicate bestmove the chance to show up before
        // the lines are counted.
        engine.send("isready");
        engine.waitFor("readyok");
        EXPECT_EQ(testing_support::countLines(engine, "bestmove"), 1);
    }
    {
        // Pondering becomes a timed search at ponderhit.
        EngineSession engine;
        engine.send("position startpos moves e2e4");
        engine.send("go ponder wtime 3000 btime 3000");
        ASSERT_FALSE(engine.waitFor("info depth 3").empty());
        engine.send("ponderhit");
        // No "stop" is sent in this block, so only the clock that "ponderhit" sets going can bring
        // the answer. The wait is far longer than the 3 seconds on that clock.
        EXPECT_FALSE(engine.waitFor("bestmove", 20000).empty());
    }
    {
        // An infinite search that runs out of depth keeps its move for
        // "stop". A root on the fifty-move limit keeps every iteration
        // quick: each child is a draw.
        EngineSession engine;
        // The walk is made on this test's own board and sent as text. The FEN's counter is 0 and
        // the walk adds 100, so the root stands at 100 and a quiet move from it gives 101.
        engine.send("position fen " + std::string(FiftyMoveStart) + " moves " + fiftyReversibleMoves());
        engine.send("go infinite");
        ASSERT_FALSE(engine.waitFor("info depth 63").empty());
        engine.send("isready");
        ASSERT_EQ(engine.waitFor("readyok"), "readyok");
        EXPECT_EQ(testing_support::countLines(engine, "bestmove"), 0);
        engine.send("stop");
        EXPECT_FALSE(engine.waitFor("bestmove").empty());
    }
}

TEST(UciPlay, NewGameDuringASearchFollowsIt) {
    EngineSession engine;
    engine.send("position startpos moves e2e4");
    engine.send("go infinite");
    ASSERT_FALSE(engine.waitFor("info depth 3").empty());
    // The order matters: the new game is announced while the search still runs, and "stop" comes
    // after it. A reset done at once would put White to move, and the answer would no longer be a
    // legal reply to e2e4; a reset that was dropped would show in the "d" below.
    engine.send("ucinewgame");
    engine.send("stop");
    const std::string best = engine.waitFor("bestmove");
    EXPECT_TRUE(testing_support::isLegalAfter(Start, {"e2e4"}, moveOf(best))) << best;
    engine.send("d");
    EXPECT_EQ(engine.waitFor("Fen:"), "Fen: " + Start);
}

TEST(UciPlay, BenchSignatureIsRepeatable) {
    std::string first;
    for (int run = 0; run < 2; run++) {
        // Each run is a process of its own, so no table filled by the first run can change the
        // node count of the second.
        EngineSession engine({"bench", "5"});
        const std::string nodes = engine.waitFor("Nodes searched: ");
        // The speed differs from run to run, so this line only has to appear, while the node line
        // must be equal to the letter.
        EXPECT_FALSE(engine.waitFor("Nodes/second: ").empty());
        EXPECT_EQ(engine.finish(), 0);
        ASSERT_FALSE(nodes.empty());
        if (run == 0) first = nodes;
        EXPECT_EQ(nodes, first);
    }
}

TEST(UciPlay, EpdRunsEveryPositionOfTheFile) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const std::string dir = testing::TempDir() + "zorv_epd_" + std::to_string(getpid()) + "/";
    std::system(("mkdir -p '" + dir + "'").c_str());
    // Gone once the last engine below has ended.
    struct RemoveAtEnd {
        std::string dir;
        // Locals are destroyed in reverse order, and this one is declared before the engines, so
        // the directory outlives every process that works in it.
        ~RemoveAtEnd() { std::system(("rm -rf '" + dir + "'").c_str()); }
    } cleanup{dir};
    {
        EngineSession engine({}, dir);
        // The result is ignored on purpose: a file that is not there is the state this block
        // wants.
        std::remove((dir + "op.epd").c_str());
        engine.send("epd");
        EXPECT_EQ(engine.waitFor("File not found"), "File not found");
    }
    {
        // The unnamed stream creates the file and closes it at the end of this statement, so the
        // engine started next finds it there with no content.
        std::ofstream(dir + "op.epd");
        EngineSession engine({}, dir);
        engine.send("epd");
        EXPECT_EQ(engine.waitFor("Empty file"), "Empty file");
    }
    std::ofstream file(dir + "op.epd");
    // The three lines differ in form: four fields with a best move, four fields alone, and a full
    // FEN with both counters. Each must count as a position.
    file << "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - bm e2a6;\n"
         << "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -\n"
         << Start << "\n";
    // Closing flushes the buffered lines; without it the engine could read an empty or cut file.
    file.close();
    EngineSession engine({}, dir);
    engine.send("epd");
    for (int i = 1; i <= 3; i++)
        EXPECT_FALSE(engine.waitFor("Position " + std::to_string(i) + ": ", 20000).empty()) << i;
    // Reports stay off until a new game.
    engine.send("go depth 2");
    engine.send("isready");
    engine.waitFor("readyok");
    // The count takes in the whole session, so the epd run itself must not have printed a bestmove
    // either.
    EXPECT_EQ(testing_support::countLines(engine, "bestmove"), 0);
    engine.send("ucinewgame");
    engine.send("position startpos");
    engine.send("go depth 2");
    EXPECT_FALSE(engine.waitFor("bestmove").empty());
}

namespace {

// Named objects of the engine whose objects carry this id.
int sharedObjectsOf(int id) {
    // The id must stand whole in the name: the class before it holds no digits, so 12 does not
    // match 312, and the group after it wants an underscore or the end, so 12 does not match 123.
    const std::string command = "ls /dev/shm 2>/dev/null | grep -c -E 'ZORV_[A-Z_]+_" + std::to_string(id) + "(_|$)'";
    FILE* p = popen(command.c_str(), "r");
    int n = 0;
    if (p) {
        // The count stays 0 when the output is no number, just as when the command cannot be
        // started.
        if (std::fscanf(p, "%d", &n) != 1) n = 0;
        pclose(p);
    }
    return n;
}

}  // namespace

namespace {

// After a search every slot of the shared area goes inactive and every
// split point is closed (a child may need a moment to notice the abort).
bool everyProcessIdle(int enginePid) {
    const std::string name = "ZORV_SHARED_" + std::to_string(testing_support::sharedIdOf(enginePid));
    auto* area = static_cast<smp::SharedArea*>(platform::openSharedBlock(name.c_str(), sizeof(smp::SharedArea)));
    // An area that cannot be opened counts as not idle, so the caller's check fails instead of
    // passing unseen.
    if (!area) return false;
    bool idle = false;
    // At most 200 rounds with 5 ms between them, about a second in all.
    for (int attempt = 0; attempt < 200 && !idle; attempt++) {
        // Each round starts from "idle" and one busy slot takes it back, so true means that a
        // whole pass over all slots found nothing going on.
        idle = true;
        for (const smp::ProcessSlot& slot : area->slots) {
            // Other processes write these words meanwhile, so they are read atomically; a plain
            // read could be kept in a register and never seen to change.
            if (__atomic_load_n(&slot.active, __ATOMIC_ACQUIRE)) idle = false;
            // A split point is open only while it is active and not yet finished; one marked
            // finished does not count, even if its active word is still set.
            for (const smp::SplitPoint& sp : slot.splitPoints)
                if (__atomic_load_n(&sp.active, __ATOMIC_ACQUIRE) && !__atomic_load_n(&sp.finished, __ATOMIC_ACQUIRE))
                    idle = false;
        }
        if (!idle) usleep(5000);
    }
    platform::unmapSharedBlock(area, sizeof(smp::SharedArea));
    return idle;
}

}  // namespace

namespace {

}  // namespace

TEST(UciParallel, SeveralProcessesFindTheMateAndLeaveNothingBehind) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: the engine starts no child";
    for (int threads : {2, 4}) {
        EngineSession engine;
        engine.send("setoption name Threads value " + std::to_string(threads));
        engine.send("isready");
        ASSERT_EQ(engine.waitFor("readyok"), "readyok");
        engine.send("position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1");
        engine.send("go depth 9");
        EXPECT_EQ(moveOf(engine.waitFor("bestmove")), "d5f6") << threads;
        // A long search answers "stop" with one move and every process idle.
        engine.send("position startpos");
        engine.send("go infinite");
        ASSERT_FALSE(engine.waitFor("info depth 7").empty());
        engine.send("stop");
        const std::string best = engine.waitFor("bestmove");
        EXPECT_TRUE(testing_support::isLegalAfter(Start, {}, moveOf(best))) << best;
        // This must come before the next "go", which would make the slots busy again.
        EXPECT_TRUE(everyProcessIdle(engine.processId())) << threads;
        engine.send("go depth 8");
        EXPECT_FALSE(engine.waitFor("bestmove").empty());
        // The id is looked up while the engine lives; after "quit" there is no process left to
        // ask.
        const int id = testing_support::sharedIdOf(engine.processId());
        ASSERT_NE(id, 0);
        // The large count shows that the pattern really finds this engine's objects, which gives
        // the zero after "quit" its meaning.
        EXPECT_GT(sharedObjectsOf(id), 2000);
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
        EXPECT_EQ(sharedObjectsOf(id), 0) << "named objects left after quit";
    }
}

namespace {

// Signal 0 delivers nothing and only tests whether the pid exists. A process that has ended but
// has not been reaped still counts as alive.
bool alive(int pid) { return ::kill(pid, 0) == 0; }

// Whether the process has any named shared block mapped.
bool mapsSharedMemory(int pid) {
    // If the process is gone the file does not open, the loop never runs and the answer is false.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/dev/shm/") != std::string::npos) return true;
    return false;
}

}  // namespace

// An engine started on one processor works alone: no child, no shared
// object, not even after asking for more processes.
TEST(UciParallel, OneProcessorMeansOneProcess) {
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    // Processor 0 may lie outside the allowed set: with 2 and 3 allowed, this loop stops at 2.
    int first = 0;
    while (!CPU_ISSET(first, &own)) first++;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // The mask has to be narrowed before the engine starts, because a new process takes it over
    // from its parent.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EngineSession engine;  // inherits the narrowed mask
    // Restored right away, since the tests that follow run in this same process and would
    // otherwise start their engines on one processor too.
    ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);

    engine.send("uci");
    const std::string threads = engine.waitFor("option name Threads");
    EXPECT_NE(threads.find("default 1"), std::string::npos) << threads;
    for (const char* command : {"go depth 8", "setoption name Threads value 4", "go depth 8"}) {
        engine.send(command);
        // Only the "go" commands, the ones starting with 'g', have a bestmove to wait for.
        if (command[0] == 'g') {
            EXPECT_FALSE(engine.waitFor("bestmove").empty());
        }
        engine.send("isready");
        ASSERT_EQ(engine.waitFor("readyok"), "readyok");
        EXPECT_TRUE(childrenOf(engine.processId()).empty()) << "after " << command;
        EXPECT_FALSE(mapsSharedMemory(engine.processId())) << "after " << command;
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}

TEST(UciParallel, LostProcessesNeitherHangNorLeak) {
    if (allowedProcessors() < 2) GTEST_SKIP() << "one processor: the engine starts no child";
    {
        // A child killed during a search: an infinite search still waits
        // for "stop" and answers it with a legal move, and the next search
        // runs with new children.
        EngineSession engine;
        engine.send("setoption name Threads value 3");
        engine.send("isready");
        ASSERT_EQ(engine.waitFor("readyok"), "readyok");
        const std::vector<int> children = childrenOf(engine.processId());
        ASSERT_EQ(children.size(), 2u);
        engine.send("position startpos");
        engine.send("go infinite");
        ASSERT_FALSE(engine.waitFor("info depth 5").empty());
        ::kill(children[0], SIGKILL);
        // waitFor gives an empty string when the time runs out, so this passes only after 1.5
        // seconds without a bestmove.
        EXPECT_EQ(engine.waitFor("bestmove", 1500), "") << "a bestmove nothing asked for";
        engine.send("stop");
        const std::string best = engine.waitFor("bestmove", 20000);
        EXPECT_TRUE(testing_support::isLegalAfter(Start, {}, moveOf(best))) << best;
        engine.send("go depth 8");
        EXPECT_FALSE(engine.waitFor("bestmove").empty());
        engine.send("isready");
        EXPECT_EQ(engine.waitFor("readyok"), "readyok");
        EXPECT_EQ(childrenOf(engine.processId()).size(), 2u);
    }
    {
        // The parent killed outright: its children die with it, and the
        // next engine to start removes what it left in /dev/shm.
        int id = 0;
        // Both this list and the id are declared outside the inner block because they are needed
        // after the session that filled them is gone.
        std::vector<int> children;
        {
            EngineSession engine;
            engine.send("setoption name Threads value 2");
            engine.send("isready");
            ASSERT_EQ(engine.waitFor("readyok"), "readyok");
            children = childrenOf(engine.processId());
            ASSERT_FALSE(children.empty());
            id = testing_support::sharedIdOf(engine.processId());
            EXPECT_GT(sharedObjectsOf(id), 0);
        }  // the session ends the engine with SIGKILL
        // Up to 500 waits of 10 ms, so the child has about five seconds to go.
        for (int i = 0; i < 500 && alive(children[0]); i++) usleep(10000);
        EXPECT_FALSE(alive(children[0])) << "a child outlived its parent";
        EngineSession next;
        next.send("isready");
        // The old objects are counted only after "readyok", when the new engine has finished its
        // start and with it the clearing up.
        ASSERT_EQ(next.waitFor("readyok"), "readyok");
        EXPECT_EQ(sharedObjectsOf(id), 0) << "a dead engine's objects were left";
    }
}

TEST(UciPlay, MultiPvReportsTheBestLinesInOrder) {
    EngineSession engine;
    engine.send("setoption name Threads value 1");
    engine.send("setoption name MultiPV value 3");
    engine.send("position startpos");
    engine.send("go depth 5");
    ASSERT_FALSE(engine.waitFor("bestmove").empty());
    // The last iteration's three lines: numbered 1..3, three different first
    // moves, scores not rising.
    std::vector<std::string> last;
    for (const std::string& line : engine.lines())
        if (line.rfind("info multipv ", 0) == 0 && line.find(" depth 5 ") != std::string::npos) last.push_back(line);
    ASSERT_GE(last.size(), 3u);
    // An iteration may print its lines more than once, so only the last three are judged.
    last.erase(last.begin(), last.end() - 3);
    std::set<std::string> firstMoves;
    // A start above any real score lets the first line pass; from then on each score may equal the
    // one before it but not exceed it.
    int previous = 1 << 30;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(last[i].rfind("info multipv " + std::to_string(i + 1) + " ", 0), 0u) << last[i];
        const std::size_t cp = last[i].find(" score cp ");
        ASSERT_NE(cp, std::string::npos) << last[i];
        // " score cp " is 10 characters long, so the number starts 10 past the match. A mate score
        // has no "cp" and has already failed the check above.
        const int score = std::atoi(last[i].c_str() + cp + 10);
        EXPECT_LE(score, previous) << last[i];
        previous = score;
        // " pv " is 4 characters long, and its leading blank keeps it from matching inside
        // "multipv". The next 4 characters are the from and to squares, such as e2e4.
        firstMoves.insert(last[i].substr(last[i].find(" pv ") + 4, 4));
    }
    // A set drops duplicates, so two lines starting with the same move would leave only 2 entries.
    EXPECT_EQ(firstMoves.size(), 3u);
}
