// Shared start-up of the fuzz targets: the engine's tables once, small hash
// tables, and the engine's output kept off the terminal.
#pragma once

namespace fuzz_support {

// Safe to call on every input; does its work once.
void initEngineOnce();

// The engine's output of one input goes to a scratch file (unless
// ZORV_FUZZ_OUTPUT is set): emptied here, read back by outputEndsWith,
// which is always true when the output is shown instead.
void startOutput();
bool outputEndsWith(const char* text);

}  // namespace fuzz_support
