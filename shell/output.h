// Every line the engine prints goes through here: formatted, then written
// out at once with its newline. Every line it reads comes in here too, so
// that the debug log sees both in the order they happened.
#pragma once

#include <cstddef>

namespace shell {

[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);

// The next command line into buffer, as platform::readLine reads it;
// false at the end of input.
bool readCommandLine(char* buffer, std::size_t capacity);

}  // namespace shell
