// Shared start-up of the fuzz targets: the engine's tables once, small hash
// tables, and the engine's output kept off the terminal.
#pragma once

namespace fuzz_support {

// Safe to call on every input; does its work once.
void initEngineOnce();

}  // namespace fuzz_support
