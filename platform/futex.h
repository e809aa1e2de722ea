// Waiting on a word of memory that several processes map, until another
// process changes it and wakes the waiters: an idle process that waits
// this way costs no processor time.
#pragma once

#include <cstdint>

namespace platform {

// Blocks while *word holds expected, for at most timeoutMs (and returns at
// once when it holds something else already).
void waitWhileEqual(std::int32_t* word, std::int32_t expected, int timeoutMs);

// Wakes every process waiting on word.
void wakeAll(std::int32_t* word);

}  // namespace platform
