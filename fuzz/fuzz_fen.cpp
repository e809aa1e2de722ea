// FEN text from outside: refused cleanly, or set up into a position that
// passes the invariants.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/castling.h"
#include "board/fen.h"
#include "board/position.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/position_checks.h"

namespace {

// The whitespace-separated fields of the text as the reader splits it,
// up to a NUL.
std::vector<std::string> fieldsOf(const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : std::string(text.c_str())) {
        if (c == ' ' || c == '\t') {
            if (!field.empty()) fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty()) fields.push_back(field);
    return fields;
}

// An accepted FEN names the side to move by 'w' or 'b' alone, and its
// half-move clock is the fifth field when that is a number (at most 255).
void checkReadFields(const std::string& text) {
    const std::vector<std::string> fields = fieldsOf(text);
    if (fields.size() < 2 || (fields[1] != "w" && fields[1] != "b")) {
        std::fprintf(stderr, "accepted a side to move other than w or b\n  fen: %s\n", text.c_str());
        std::abort();
    }
    int clock = 0;
    if (fields.size() >= 5 && std::all_of(fields[4].begin(), fields[4].end(), [](char c) { return c >= '0' && c <= '9'; }))
        for (char c : fields[4]) clock = std::min(255, clock * 10 + (c - '0'));
    if (board::positionStack[0].halfMoveClock != clock) {
        std::fprintf(stderr, "half-move clock read as %d, not %d\n  fen: %s\n",
                     int(board::positionStack[0].halfMoveClock), clock, text.c_str());
        std::abort();
    }
    if (board::positionStack[0].turn != (fields[1] == "b" ? board::Black : board::White)) {
        std::fprintf(stderr, "side to move not the one the text names\n  fen: %s\n", text.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::initEngineOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Read as classical chess and as Fischer random chess.
    for (bool chess960 : {false, true}) {
        board::chess960 = chess960;
        const char* error = nullptr;
        if (board::setupFromFen(text.c_str(), &error)) {
            checkReadFields(text);
            fuzz_support::checkRootPosition();
        }
    }
    board::chess960 = false;
    return 0;
}
