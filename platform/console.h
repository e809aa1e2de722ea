// Standard input and output of the UCI conversation. Output goes out
// unbuffered, one whole line per write, so lines of different sources never
// interleave; input is read through a small buffer of our own so that the
// search can ask whether a line is waiting without blocking.
#pragma once

#include <cstddef>

namespace platform {

// Called once at start-up: a closed pipe must not kill the engine.
void initConsole();

// Writes len bytes and a newline.
void writeLine(const char* text, std::size_t len);

// Reads the next line terminated by a newline into buffer (capacity bytes,
// zero-terminated, newline and a trailing carriage return removed). A longer
// line is cut to capacity - 1 characters and the rest of it is discarded.
// Returns false at the end of input; a last line without a newline is
// returned as a line first.
bool readLine(char* buffer, std::size_t capacity);

// True when input is waiting that readLine takes without waiting for more:
// a complete line or the end of input (or a line longer than the whole
// buffer, which readLine cuts and then waits for the end of). Never blocks;
// the bytes of a partial line it reads stay buffered for readLine.
bool inputPending();

// The input has ended and every line of it was read.
bool inputExhausted();

// Whether a person types the commands (standard input is a terminal).
bool inputIsTerminal();

// Forgets buffered input and a seen end of input, for tests that put a new
// standard input in place.
void resetInputForTests();

}  // namespace platform
