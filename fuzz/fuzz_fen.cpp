// FEN text from outside: refused cleanly, or set up into a position that
// passes the invariants.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/castling.h"
#include "board/fen.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/position_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::initEngineOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Read as classical chess and as Fischer random chess.
    for (bool chess960 : {false, true}) {
        board::chess960 = chess960;
        const char* error = nullptr;
        if (board::setupFromFen(text.c_str(), &error)) fuzz_support::checkRootPosition();
    }
    board::chess960 = false;
    return 0;
}
