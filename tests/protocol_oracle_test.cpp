// The oracle itself, on scripted transcripts: it must read the commands
// as the engine reads them, or it blames the engine for following them.
#include "tests/protocol_oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::ProtocolOracle;

namespace {

constexpr const char* EndGame = "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";

// Plays the transcript ("> " sent, "< " received) and returns the faults.
std::vector<std::string> judge(const std::vector<std::string>& transcript) {
    ProtocolOracle oracle;
    for (const std::string& line : transcript) {
        if (line.rfind("> ", 0) == 0) oracle.sent(line.substr(2));
        else oracle.received(line.substr(2));
    }
    oracle.finish();
    return oracle.faults();
}

}  // namespace

TEST(ProtocolOracle, ReadsOptionNamesWholeWhateverTheCaseAndBlanks) {
    struct Case {
        const char* what;
        std::vector<std::string> transcript;
        bool faulty;
    } cases[] = {
        // The whole name counts, in any case and with any blanks: a new
        // game, the start position, once the running search has answered.
        {"Clear Hash in other letters and blanks during a search",
         {"> " + std::string(EndGame), "> go movetime 30", "> setoption \tname  clear   HASH ",
          "< bestmove e1d2", "> go movetime 5", "< bestmove b1c3"},
         false},
        {"a misspelt Clear Hash during a search",
         {"> " + std::string(EndGame), "> go movetime 30", "> setoption name Clear Hsh",
          "< bestmove e1d2", "> go movetime 5", "< bestmove b1c3"},
         true},
        {"a name that is no option's",
         {"> " + std::string(EndGame), "> go movetime 30", "> setoption name Clea",
          "< bestmove e1d2", "> go movetime 5", "< bestmove b1c3"},
         true},
        // The second word of "PV Hash" is not the Hash option.
        {"PV Hash is no reset",
         {"> " + std::string(EndGame), "> setoption name PV Hash value false", "> go movetime 5",
          "< bestmove b1c3"},
         true},
        // The mode follows the option's value, read where the engine reads it.
        {"king takes rook with the mode on",
         {"> setoption name UCI_Chess960 value true",
          "> position fen 1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "> go movetime 5",
          "< bestmove g1h1"},
         false},
        {"king takes rook with the mode off",
         {"> setoption name UCI_Chess960 value false",
          "> position fen 1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "> go movetime 5",
          "< bestmove g1h1"},
         true},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> faults = judge(c.transcript);
        EXPECT_EQ(!faults.empty(), c.faulty)
            << c.what << (faults.empty() ? std::string() : ": " + faults[0]);
    }
}

// "epd" ignores the boards sent while it runs, however long it runs; a "d"
// answered tells it has ended.
TEST(ProtocolOracle, BoardsSentDuringTheEpdTestMayBeIgnored) {
    struct Case {
        const char* what;
        std::vector<std::string> transcript;
        bool faulty;
    } cases[] = {
        {"a board and a search that the test ignored, then a search from before it",
         {"> epd", "> " + std::string(EndGame), "> bench 2", "> " + std::string(EndGame), "> go movetime 5",
          "< Position 1: 6 [6.000000, 482176]", "< bestmove g1f3"},
         false},
        {"the same once a d has shown the test is over",
         {"> epd", "> d", "< Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
          "> " + std::string(EndGame), "> go movetime 5", "< bestmove g1f3"},
         true},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> faults = judge(c.transcript);
        EXPECT_EQ(!faults.empty(), c.faulty)
            << c.what << (faults.empty() ? std::string() : ": " + faults[0]);
    }
}
