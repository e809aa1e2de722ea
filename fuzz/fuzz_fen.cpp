// FEN text from outside: refused cleanly, or set up into a position that
// passes the invariants.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/fen.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/position_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::initEngineOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* error = nullptr;
    if (board::setupFromFen(text.c_str(), &error)) fuzz_support::checkRootPosition();
    return 0;
}
