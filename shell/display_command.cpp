// "d": the current position as a diagram and its record's main fields.
#include <cinttypes>
#include <string>

#include "board/fen.h"
#include "board/position.h"
#include "eval/packed_score.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/uci.h"
#include "tablebases/tablebases.h"

namespace shell {

void displayCommand() {
    using namespace board;
    static constexpr const char* letters = "  PpNnBbBbRrQqKk";
    const char* rule = " +---+---+---+---+---+---+---+---+";
    say("%s", rule);
    for (int rank = 7; rank >= 0; rank--) {
        std::string row = " |";
        for (int file = 0; file < 8; file++) {
            row += ' ';
            row += letters[placement.squares[makeSquare(file, rank)]];
            row += " |";
        }
        say("%s %d", row.c_str(), rank + 1);
        say("%s", rule);
    }
    say("   a   b   c   d   e   f   g   h");
    say("%s", "");
    say("Fen: %s", exportFen(engine.rootFullMove).c_str());
    say("Key: %016" PRIX64, current->key);
    say("Material: %d", current->material);
    say("Pst: %d %d", eval::middlegameOf(current->pstScore), eval::endgameOf(current->pstScore));
    tb::Description tables;
    if (tb::describe(tables)) {
        static constexpr const char* names[] = {"loss", "blessed loss", "draw", "cursed win", "win"};
        // A DTZ is signed as the tables sign it: negative for the side that loses.
        if (tables.hasDtz)
            say("Tablebases: WDL %s, DTZ %d", names[tables.wdl + 2], tables.dtz);
        else
            say("Tablebases: WDL %s", names[tables.wdl + 2]);
    }
}

}  // namespace shell
