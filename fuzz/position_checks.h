// Invariants of a position the engine accepted, shared by the FEN and the
// move-list targets. Each failure aborts, so that the fuzzer keeps the input.
#pragma once

namespace fuzz_support {

// The current root position: its FEN sets up again to the same key and the
// same FEN, it evaluates, and every legal move makes and unmakes back to
// the same key.
void checkRootPosition();

}  // namespace fuzz_support
