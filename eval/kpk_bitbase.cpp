// Solves king and pawn against king by repeated passes over every position
// until a pass decides nothing new. Start-up only; the working array is
// freed when the bitbase is done.
#include "eval/kpk_bitbase.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "board/bitboard.h"
#include "board/tables.h"

namespace eval {

namespace {

using board::bit;
using board::Bitboard;
using board::rankOf;
using board::Square;

enum Outcome : std::uint8_t { Unknown = 0, DrawOrImpossible = 1, Win = 2 };

// One mover's outcomes, [pawn][strong king][weak king].
using Layer = Outcome[64][64][64];

bool touches(Square king, Square s) { return (board::kingAttacks[king] & bit(s)) != 0; }

Bitboard pawnAttacks(Square pawn) { return board::pawnAttackMask<board::White>(pawn); }

Outcome pawnSideToMove(const Layer* v, Square pawn, Square strong, Square weak) {
    // The defender cannot be in check with the other side to move.
    if (pawnAttacks(pawn) & bit(weak)) return DrawOrImpossible;

    int open = 0;
    Bitboard kingMoves = board::kingAttacks[strong] & ~bit(pawn) & ~board::kingAttacks[weak];
    while (kingMoves) {
        Outcome next = v[1][pawn][board::popLowest(kingMoves)][weak];
        if (next == Win) return Win;
        if (next == Unknown) open++;
    }

    Square push = pawn + 8;
    if (push != strong && push != weak) {
        if (rankOf(push) == 7) {
            // A new queen the defender cannot take wins.
            if (!touches(weak, push) || touches(strong, push)) return Win;
        } else {
            Outcome next = v[1][push][strong][weak];
            if (next == Win) return Win;
            if (next == Unknown) open++;
            Square doublePush = pawn + 16;
            if (rankOf(pawn) == 1 && doublePush != strong && doublePush != weak) {
                next = v[1][doublePush][strong][weak];
                if (next == Win) return Win;
                if (next == Unknown) open++;
            }
        }
    }
    return open == 0 ? DrawOrImpossible : Unknown;
}

Outcome defenderToMove(const Layer* v, Square pawn, Square strong, Square weak) {
    if ((pawnAttacks(pawn) & bit(weak)) && !touches(strong, pawn)) return DrawOrImpossible;

    Bitboard kingMoves =
        board::kingAttacks[weak] & ~pawnAttacks(pawn) & ~board::kingAttacks[strong];
    if (!kingMoves) return DrawOrImpossible;
    bool open = false;
    while (kingMoves) {
        // Taking the pawn lands on a position where two men coincide: a draw.
        Outcome next = v[0][pawn][strong][board::popLowest(kingMoves)];
        if (next == DrawOrImpossible) return DrawOrImpossible;
        if (next == Unknown) open = true;
    }
    return open ? Unknown : Win;
}

Outcome decide(const Layer* v, int mover, Square pawn, Square strong, Square weak) {
    if (rankOf(pawn) == 0 || rankOf(pawn) == 7) return DrawOrImpossible;
    if (pawn == strong || pawn == weak || strong == weak) return DrawOrImpossible;
    return mover == 0 ? pawnSideToMove(v, pawn, strong, weak)
                      : defenderToMove(v, pawn, strong, weak);
}

}  // namespace

void buildKpkBitbase() {
    // 512 KiB: too big for the stack, needed only here.
    auto values = std::make_unique<Layer[]>(2);
    Layer* v = values.get();

    // Entries decided during a pass feed the entries after them in the same
    // pass. Once a pass looks at as many unknown entries as the one before,
    // that pass decided nothing and the rest are draws.
    int previousUnknown = -1;
    for (;;) {
        int unknown = 0;
        for (int mover = 0; mover < 2; mover++)
            for (Square pawn = 0; pawn < 64; pawn++)
                for (Square strong = 0; strong < 64; strong++)
                    for (Square weak = 0; weak < 64; weak++) {
                        Outcome& entry = v[mover][pawn][strong][weak];
                        if (entry != Unknown) continue;
                        unknown++;
                        entry = decide(v, mover, pawn, strong, weak);
                    }
        if (unknown == 0 || unknown == previousUnknown) break;
        previousUnknown = unknown;
    }

    std::memset(kpkBitbase, 0, sizeof kpkBitbase);
    for (int mover = 0; mover < 2; mover++)
        for (Square pawn = 0; pawn < 64; pawn++)
            for (Square strong = 0; strong < 64; strong++)
                for (Square weak = 0; weak < 64; weak++)
                    if (v[mover][pawn][strong][weak] == Win)
                        kpkBitbase[mover][pawn][strong] |= bit(weak);
}

}  // namespace eval
