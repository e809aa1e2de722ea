// A position put to the tables: a node of the search (the WDL table only)
// and a position described for "d".
#include "board/bitboard.h"
#include "board/position.h"
#include "tablebases/faults.h"
#include "tablebases/hits.h"
#include "tablebases/material_names.h"
#include "tablebases/prober.h"
#include "tablebases/tablebases.h"

namespace tb {

Outcome probeWdl() {
    const std::int32_t material = board::current->material;
    if (faulted(material)) return Failed;
    Outcome outcome = Failed;
    switch (prober::wdl(outcome)) {
        case prober::Answer::Known: countHits(1); return outcome;
        case prober::Answer::Faulted: rememberFault(material); return Failed;
        default: return Failed;
    }
}

int valueOf(Outcome outcome, int ply) {
    switch (outcome) {
        case Win: return WinValue - ply;
        case Loss: return -WinValue + ply;
        case CursedWin: return options.rule50 ? 0 : WinValue - ply;
        case BlessedLoss: return options.rule50 ? 0 : -WinValue + ply;
        default: return 0;
    }
}

bool describe(Description& d) {
    d = Description{};
    if (!largest || board::current->castleRights || board::popCount(board::occupancy()) > largest) return false;
    if (faulted(board::current->material)) return false;
    // Only a material with a table of its own is described (a capture may
    // settle a position of another, which says nothing of that one).
    // Without its DTZ table the prober knows a distance only for draws (0);
    // the WDL alone is what such a material has, for every outcome alike.
    char whiteFirst[16], blackFirst[16];
    materialNames(whiteFirst, blackFirst);
    const auto used = [&](bool dtz) { return tableUsed(whiteFirst, dtz) || tableUsed(blackFirst, dtz); };
    if (!used(false)) return false;
    if (used(true)) {
        int dtz = 0;
        if (!prober::wdlAndDtz(d.wdl, dtz)) return false;
        d.hasDtz = true;
        // The tables' convention: negative for the side that loses.
        d.dtz = d.wdl < Draw ? -dtz : dtz;
        return true;
    }
    return prober::wdl(d.wdl) == prober::Answer::Known;
}

}  // namespace tb
