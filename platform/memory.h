// Large zeroed blocks for the hash tables, mapped straight from the system
// so that their pages arrive zeroed and go back whole when a table is
// re-created.
#pragma once

#include <cstddef>

namespace platform {

// A zeroed block of bytes, or nullptr when the system refuses it.
void* mapZeroed(std::size_t bytes);

void unmapBlock(void* block, std::size_t bytes);

// Asks for huge pages over the whole 2 MiB pages inside an existing block
// (a large static table); a hint only.
void adviseHugePages(void* block, std::size_t bytes);

// Gives every page of a block to the process now, writable, so that the
// first search does not take its faults one at a time; the contents stay
// as they are.
void populatePages(void* block, std::size_t bytes);

}  // namespace platform
