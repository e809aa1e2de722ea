// The console's way out for the line writer both systems share: writes
// all of data to the interface, or as much as it takes before it fails.
#pragma once

#include <cstddef>

namespace platform {

void writeAllOutput(const char* data, std::size_t len);

}  // namespace platform
