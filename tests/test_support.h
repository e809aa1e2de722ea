// Shared set-up for the tests: the engine's constant tables, built once,
// and a position from FEN that must be accepted.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Builds every constant table the engine builds at start-up (once per test binary).
void initEngineTables();

// Sets up the FEN or fails the current test.
void setPosition(const std::string& fen);

// Plays one move in coordinate text on the root, the way "position ... moves" does.
void playOnRoot(const std::string& moveText);

// Whether the move text is legal in the FEN after the moves.
bool isLegalAfter(const std::string& fen, const std::vector<std::string>& moves, const std::string& moveText);

}  // namespace testing_support
