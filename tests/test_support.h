// Shared set-up for the tests: the engine's constant tables, built once,
// and a position from FEN that must be accepted.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

// Builds every constant table the engine builds at start-up (once per test binary).
void initEngineTables();

// Sets up the FEN or fails the current test.
void setPosition(const std::string& fen);

// Plays one move in coordinate text on the root, the way "position ... moves" does.
void playOnRoot(const std::string& moveText);

// Fischer random chess (the "UCI_Chess960" option) on while it lives.
struct Chess960Mode {
    Chess960Mode();
    ~Chess960Mode();
};

// The Fischer random starting array of a number 0..959 as a FEN with all
// four castling rights; number 518 is the classical array.
std::string chess960StartFen(int number);

// Sets up each classical FEN, then each Fischer random one with the mode
// on, and runs body on the position.
void forEachPosition(std::span<const char* const> classical, std::span<const char* const> chess960,
                     const std::function<void(const char* fen)>& body);

// Whether the move text is legal in the FEN after the moves.
bool isLegalAfter(const std::string& fen, const std::vector<std::string>& moves, const std::string& moveText);

}  // namespace testing_support
