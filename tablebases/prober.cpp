/*
 * Puts the current position to the Syzygy prober and translates its answers into the engine's
 * outcomes, distances and ranks. A guarded entry point packs its input and a failure value into a
 * call record; platform::runGuarded then runs a small callback that unpacks the record and writes
 * the result back. Only wdl tells a fault from a failed probe, the others return false for both.
 * Root ranking also goes through the single static rootMoves, so two rankings must not overlap.
 * Without ZORV_HAS_TABLEBASES, stubs answer every call.
 */
#include "tablebases/prober.h"

#include <cstdint>
#include <cstring>

#include "board/bitboard.h"
#include "board/position.h"
#include "platform/fault_guard.h"

#ifdef ZORV_HAS_TABLEBASES
#include <tbprobe.h>
#endif

namespace tb::prober {

#ifdef ZORV_HAS_TABLEBASES

namespace {

// The position in the prober's terms: squares a1 = 0 as here.
struct Position {
    // The prober takes sets by colour and by kind, so a white rook is a bit in both white and
    // rooks.
    std::uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned rule50, ep;
    bool whiteToMove;
};

Position currentPosition() {
    using namespace board;
    const Bitboard* bb = placement.pieceBB;
    Position p;
    p.white = bb[White];
    p.black = bb[Black];
    p.kings = bb[WhiteKing] | bb[BlackKing];
    p.queens = bb[WhiteQueen] | bb[BlackQueen];
    p.rooks = bb[WhiteRook] | bb[BlackRook];
    // The engine keeps light-square and dark-square bishops apart, the prober does not.
    p.bishops = bb[WhiteLightBishop] | bb[BlackLightBishop] | bb[WhiteDarkBishop] | bb[BlackDarkBishop];
    p.knights = bb[WhiteKnight] | bb[BlackKnight];
    p.pawns = bb[WhitePawn] | bb[BlackPawn];
    p.rule50 = current->halfMoveClock;
    p.ep = current->epSquare;
    p.whiteToMove = current->turn == White;
    return p;
}

// A probe of one position and what it answered.
struct ProbeCall {
    Position p;
    unsigned result;
};

unsigned probeWdl(const Position& p) {
    // The two zeros are the fifty-move count and the castling rights; Fathom's WDL probe fails
    // when either is nonzero.
    return tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0, p.ep,
                        p.whiteToMove);
}

unsigned probeRoot(const Position& p) {
    // The real fifty-move count goes in here, unlike in probeWdl. The final nullptr declines the
    // results for each single move.
    return tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, p.rule50, 0,
                         p.ep, p.whiteToMove, nullptr);
}

// The guard passes on a single pointer, so the arguments and the result share one record.
void callWdl(void* context) {
    ProbeCall& c = *static_cast<ProbeCall*>(context);
    c.result = probeWdl(c.p);
}

void callRoot(void* context) {
    ProbeCall& c = *static_cast<ProbeCall*>(context);
    c.result = probeRoot(c.p);
}

// Large: one for the process, never on the search's stack.
TbRootMoves rootMoves;

struct RootCall {
    Position p;
    bool byDtz, repeated, rule50;
    int ok;
};

void callRankRoot(void* context) {
    RootCall& c = *static_cast<RootCall*>(context);
    const Position& p = c.p;
    c.ok = c.byDtz ? tb_probe_root_dtz(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                                       p.rule50, 0, p.ep, p.whiteToMove, c.repeated, c.rule50, &rootMoves)
                   : tb_probe_root_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                                       p.rule50, 0, p.ep, p.whiteToMove, c.rule50, &rootMoves);
}

struct InitCall {
    const char* path;
    bool ok;
};

void callInit(void* context) {
    InitCall& c = *static_cast<InitCall*>(context);
    c.ok = tb_init(c.path);
}

Outcome outcomeOfWdl(unsigned wdl) {
    switch (wdl) {
        case TB_LOSS: return Loss;
        case TB_BLESSED_LOSS: return BlessedLoss;
        case TB_DRAW: return Draw;
        case TB_CURSED_WIN: return CursedWin;
        case TB_WIN: return Win;
        // A code outside the five outcomes becomes Failed, which wdl and wdlAndDtz report as no
        // answer.
        default: return Failed;
    }
}

// The prober's move as the engine's: the same squares, its promotion codes
// for queen, rook, bishop, knight.
bool sameMove(TbMove tbMove, board::Move move) {
    if (int(TB_MOVE_FROM(tbMove)) != board::moveFrom(move) || int(TB_MOVE_TO(tbMove)) != board::moveTo(move))
        return false;
    const unsigned promotes = TB_MOVE_PROMOTES(tbMove);
    // Moves with the same squares can differ in promotion alone; without this check a knight
    // promotion could get the queen promotion's rank.
    if (!board::isPromotion(move)) return promotes == TB_PROMOTES_NONE;
    switch (move & 0xE000) {
        case board::PromotionQueen: return promotes == TB_PROMOTES_QUEEN;
        case board::PromotionRook: return promotes == TB_PROMOTES_ROOK;
        case board::PromotionKnight: return promotes == TB_PROMOTES_KNIGHT;
        default: return promotes == TB_PROMOTES_BISHOP;
    }
}

}  // namespace

bool init(const char* path) {
    InitCall call{path, false};
    if (platform::runGuarded(callInit, &call) && call.ok) return true;
    // A load that broke off can leave tables behind; the empty path frees them, so false means
    // that nothing is loaded.
    tb_init("");
    return false;
}

int largestLoaded() { return int(TB_LARGEST); }

Answer wdl(Outcome& outcome) {
    ProbeCall call{currentPosition(), TB_RESULT_FAILED};
    // Faulted makes tb::probeWdl put the material on the fault list, while after Unknown it may be
    // probed again.
    if (!platform::runGuarded(callWdl, &call)) return Answer::Faulted;
    if (call.result == TB_RESULT_FAILED) return Answer::Unknown;
    outcome = outcomeOfWdl(call.result);
    return outcome == Failed ? Answer::Unknown : Answer::Known;
}

bool wdlAndDtz(Outcome& outcome, int& dtz) {
    ProbeCall call{currentPosition(), TB_RESULT_FAILED};
    if (!platform::runGuarded(callRoot, &call) || call.result == TB_RESULT_FAILED) return false;
    // The root result packs several fields into one number, so the outcome and the distance are
    // each extracted from it.
    outcome = outcomeOfWdl(TB_GET_WDL(call.result));
    dtz = int(TB_GET_DTZ(call.result));
    return outcome != Failed;
}

bool rankRoot(bool byDtz, bool repeated, bool rule50, const board::Move* moves, int count, int* rank) {
    RootCall call{currentPosition(), byDtz, repeated, rule50, 0};
    // Clears the previous ranking, so that none of its moves can be matched in this one.
    std::memset(&rootMoves, 0, sizeof rootMoves);
    if (!platform::runGuarded(callRankRoot, &call) || !call.ok) return false;
    // rank[i] belongs to moves[i], whatever order the prober lists them in. Extra moves in its
    // list are ignored, which lets rankRootMoves ask again with only the moves it kept. When this
    // returns false, rank may be partly filled and must not be used.
    for (int i = 0; i < count; i++) {
        bool found = false;
        for (unsigned j = 0; j < rootMoves.size && !found; j++)
            if (sameMove(rootMoves.moves[j].move, moves[i])) {
                rank[i] = rootMoves.moves[j].tbRank;
                found = true;
            }
        // Every legal move must be ranked, or the ranking is not the root's.
        if (!found) return false;
    }
    return true;
}

// The results are dropped: the probe is made for its access to the table.
void openUnguarded(bool dtz) {
    const Position p = currentPosition();
    if (dtz)
        probeRoot(p);
    else
        probeWdl(p);
}

#else  // built without the prober: nothing is ever loaded

bool init(const char*) { return false; }
int largestLoaded() { return 0; }
// Unknown rather than Faulted, so that no material lands on the fault list.
Answer wdl(Outcome&) { return Answer::Unknown; }
bool wdlAndDtz(Outcome&, int&) { return false; }
bool rankRoot(bool, bool, bool, const board::Move*, int, int*) { return false; }
void openUnguarded(bool) {}

#endif  // ZORV_HAS_TABLEBASES

}  // namespace tb::prober
