// A move list from outside through "position": the first line is a FEN
// (the start position when it is refused), the rest are the moves.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/fen.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/position_checks.h"
#include "shell/engine_state.h"
#include "shell/uci.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::initEngineOnce();
    shell::newGame(true);

    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::char_traits<char>::length(text.c_str()));  // a C string, as the handler gets
    const std::size_t newline = text.find('\n');
    std::string fen = text.substr(0, newline);
    std::string moves = newline == std::string::npos ? "" : text.substr(newline + 1);
    for (char& c : moves)
        if (c == '\n') c = ' ';

    const char* error = nullptr;
    // "moves " or "fen " inside the FEN would split the line elsewhere.
    const bool fenUsable = fen.find("moves ") == std::string::npos && fen.find("fen ") == std::string::npos &&
                           board::setupFromFen(fen.c_str(), &error);
    std::string line = fenUsable ? "position fen " + fen + " moves " + moves : "position startpos moves " + moves;
    if (line.size() >= std::size_t(shell::InputLineSize)) line.resize(shell::InputLineSize - 1);

    shell::positionCommand(line.c_str());
    fuzz_support::checkRootPosition();
    // A short search from wherever the moves led: repetitions, the
    // fifty-move count and a long key history all reach it.
    shell::goCommand("go depth 1");
    return 0;
}
