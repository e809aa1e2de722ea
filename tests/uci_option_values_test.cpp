// Option values through the binary: a value the option cannot take is
// refused and told, naming the option and the text received, and the
// option keeps its value; a number outside a spin option's range is
// clamped and told with the number as sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/strength_limit.h"
#include "tablebases/tablebases.h"
#include "tests/engine_session.h"

using testing_support::EngineSession;

namespace {

// The "info string" lines a command prints, the command handled.
std::vector<std::string> toldFor(EngineSession& engine, const std::string& command) {
    // Lines printed before the command, at the start or for an earlier one, lie below this index
    // and are not counted as its answer.
    const std::size_t mark = engine.lines().size();
    engine.send(command);
    // The lines are read only after this wait. Without it, a row that expects nothing to be told
    // would pass simply because the engine had not answered yet.
    testing_support::settle(engine);
    std::vector<std::string> told;
    // Only a prefix at position 0 counts, and its 12 characters are cut off: "info string MultiPV
    // 0 is out of range 1..64; 1 is used" is returned from "MultiPV" on.
    for (std::size_t i = mark; i < engine.lines().size(); i++)
        if (engine.lines()[i].rfind("info string ", 0) == 0) told.push_back(engine.lines()[i].substr(12));
    return told;
}

}  // namespace

// The rows cannot be reordered or dropped singly. "Move Overhead" begins at 10, 99999999999 clamps
// it to 5000, so "x" must report 5000; "+200" is taken silently, so "2 00" must report 200. The
// first refusal for an option often names the value the session starts with, such as 1350 for
// "UCI_Elo", and a changed default breaks that row.
TEST(UciOptionValues, RefusedValuesAreToldAndKeepTheOption) {
    // In order, in one session: each "kept" names the value left by the
    // lines before, so a refusal that changed the option shows.
    struct Case {
        const char* option;
        const char* value;  // nullptr: a line without "value"
        // The whole message after "info string ". Text that is no value stands in quotes, a number
        // out of range stands bare with the digits as sent, even when, like the twenty nines, it
        // fits no 64-bit integer. "Hash" 100 is in range but lies between 64 and 128, and the
        // lower power is expected.
        const char* told;   // "" when nothing is told
    } cases[] = {
        {"Move Overhead", "abc", "Move Overhead \"abc\" is not a number; 10 is kept"},
        {"Move Overhead", "12abc", "Move Overhead \"12abc\" is not a number; 10 is kept"},
        {"Move Overhead", "1e3", "Move Overhead \"1e3\" is not a number; 10 is kept"},
        {"Move Overhead", "1OO", "Move Overhead \"1OO\" is not a number; 10 is kept"},
        {"Move Overhead", "", "Move Overhead \"\" is not a number; 10 is kept"},
        {"Move Overhead", nullptr, "Move Overhead \"\" is not a number; 10 is kept"},
        {"Move Overhead", "-", "Move Overhead \"-\" is not a number; 10 is kept"},
        {"Move Overhead", "99999999999", "Move Overhead 99999999999 is out of range 0..5000; 5000 is used"},
        {"Move Overhead", "x", "Move Overhead \"x\" is not a number; 5000 is kept"},
        {"Move Overhead", "+200", ""},
        {"Move Overhead", "2 00", "Move Overhead \"2 00\" is not a number; 200 is kept"},
        {"Move Overhead", "-99999999999999999999", "Move Overhead -99999999999999999999 is out of range 0..5000; 0 is used"},
        {"UCI_Elo", "abc", "UCI_Elo \"abc\" is not a number; 1350 is kept"},
        {"UCI_Elo", "1800", ""},
        {"UCI_Elo", "18OO", "UCI_Elo \"18OO\" is not a number; 1800 is kept"},
        {"MultiPV", "0", "MultiPV 0 is out of range 1..64; 1 is used"},
        {"MultiPV", "65", "MultiPV 65 is out of range 1..64; 64 is used"},
        {"MultiPV", "three", "MultiPV \"three\" is not a number; 64 is kept"},
        {"MultiPV", "1", ""},
        {"Threads", "0", "Threads 0 is out of range 1..16; 1 is used"},
        {"Threads", "two", "Threads \"two\" is not a number; 1 is kept"},
        {"Hash", "0", "Hash 0 is out of range 1..1024; 1 is used"},
        {"Hash", "64MB", "Hash \"64MB\" is not a number; 1 is kept"},
        {"Hash", "100", "Hash 100 MiB is not a power of two; 64 is used"},
        {"Hash", "", "Hash \"\" is not a number; 64 is kept"},
        {"UCI_LimitStrength", "maybe", "UCI_LimitStrength \"maybe\" is not true or false; false is kept"},
        {"UCI_LimitStrength", "TRUE", ""},
        {"UCI_LimitStrength", "yes", "UCI_LimitStrength \"yes\" is not true or false; true is kept"},
        {"UCI_LimitStrength", "False", ""},
        {"UCI_LimitStrength", "1", "UCI_LimitStrength \"1\" is not true or false; false is kept"},
        {"Ponder", "on", "Ponder \"on\" is not true or false; false is kept"},
        {"Ponder", "", "Ponder \"\" is not true or false; false is kept"},
        {"PV Hash", "f", "PV Hash \"f\" is not true or false; true is kept"},
        {"UCI_ShowWDL", "tRuE", ""},
        {"UCI_ShowWDL", "0", "UCI_ShowWDL \"0\" is not true or false; true is kept"},
        {"UCI_Chess960", "truth", "UCI_Chess960 \"truth\" is not true or false; false is kept"},
    };
    EngineSession engine;
    for (const Case& c : cases) {
        // An empty value still sends " value " with nothing behind it, while nullptr leaves the
        // word out; both must be refused with the same empty quotes.
        const std::string line = std::string("setoption name ") + c.option + (c.value ? std::string(" value ") + c.value : "");
        const std::vector<std::string> told = toldFor(engine, line);
        // Comparing whole vectors also fails on a second message. In the other branch front() is
        // evaluated only when the expectation fails, that is, when told has an element.
        if (c.told[0])
            EXPECT_EQ(told, std::vector<std::string>{c.told}) << line;
        else
            EXPECT_TRUE(told.empty()) << line << ": " << told.front();
    }

    // This is asked in the test's own process, not of the engine, so both must agree on whether
    // the tablebase options exist.
    if (tb::available()) {
        // The session goes on, so values carry over here too: 9 clamps the probe limit to 7, and
        // "5men" must then report 7.
        const Case tableCases[] = {
            {"SyzygyProbeLimit", "9", "SyzygyProbeLimit 9 is out of range 0..7; 7 is used"},
            {"SyzygyProbeLimit", "5men", "SyzygyProbeLimit \"5men\" is not a number; 7 is kept"},
            {"SyzygyProbeDepth", "0", "SyzygyProbeDepth 0 is out of range 1..100; 1 is used"},
            {"SyzygyProbeDepth", "1.5", "SyzygyProbeDepth \"1.5\" is not a number; 1 is kept"},
            {"Syzygy50MoveRule", "1", "Syzygy50MoveRule \"1\" is not true or false; true is kept"},
            {"Syzygy50MoveRule", "FALSE", ""},
            {"Syzygy50MoveRule", "no", "Syzygy50MoveRule \"no\" is not true or false; false is kept"},
        };
        for (const Case& c : tableCases) {
            // Unlike the loop above, this one has no branch for nullptr: every row here must carry
            // a value.
            const std::string line = std::string("setoption name ") + c.option + " value " + c.value;
            const std::vector<std::string> told = toldFor(engine, line);
            if (c.told[0])
                EXPECT_EQ(told, std::vector<std::string>{c.told}) << line;
            else
                EXPECT_TRUE(told.empty()) << line << ": " << told.front();
        }
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}

// The test above goes by what the engine says it kept; this one looks at the effects, in the
// search lines, the board and the list of processes.
TEST(UciOptionValues, ARefusedValueChangesNothingTheEngineDoes) {
    EngineSession engine;
    // "MultiPV" keeps its three lines.
    engine.send("setoption name MultiPV value 3");
    // The text starts with a valid digit: a reader that stopped at the "x" would set 2, and the
    // third line would disappear.
    engine.send("setoption name MultiPV value 2x");
    engine.send("position startpos");
    std::size_t mark = engine.lines().size();
    engine.send("go depth 5");
    ASSERT_FALSE(engine.waitFor("bestmove").empty());
    // Counting from mark keeps to this search, and a line numbered 3 at the full depth appears
    // only if three are still searched.
    EXPECT_GT(testing_support::countLines(engine, "info multipv 3 depth 5 ", mark), 0);

    // A refused "Hash" is no new size: no restart, the board stays.
    engine.send("position startpos moves e2e4");
    engine.send("setoption name Hash value lots");
    mark = engine.lines().size();
    engine.send("d");
    const std::string fen = engine.waitFor("Fen: ");
    // The compared prefix ends after the castling rights, so the en passant field and the counters
    // are not judged. A board back at the start would show no pawn on e4 and White to move; an
    // empty answer fails as well.
    EXPECT_EQ(fen.rfind("Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq", 0), 0u) << fen;

    // A refused "Threads" starts no process.
    engine.send("setoption name Threads value 2");
    // The accepted change must be complete before the children are counted. The count is compared
    // with itself later, not with 1, since a machine with one processor may run no child.
    testing_support::settle(engine);
    const std::size_t children = testing_support::childrenOf(engine.processId()).size();
    // The last character is the letter O. Read as 1, the value would end the child, so the
    // comparison catches a lost process as well as an added one.
    engine.send("setoption name Threads value 1O");
    testing_support::settle(engine);
    EXPECT_EQ(testing_support::childrenOf(engine.processId()).size(), children);
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}
