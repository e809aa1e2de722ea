// Solves king and pawn against king by repeated passes until a pass wins
// nothing new; what is not won then is a draw. Each pass works on whole
// bitboards: for a pawn square and a strong king square, the 64 squares of
// the weak king at once. Start-up only.
#include "eval/kpk_bitbase.h"

#include <cstring>

#include "board/bitboard.h"
#include "board/tables.h"

namespace eval {

namespace {

using board::bit;
using board::Bitboard;
using board::rankOf;
using board::Square;

constexpr Bitboard FileA = board::FileA, FileH = board::FileA << 7;

// Every square next to a square of s: the weak king squares from which a
// king move reaches s.
Bitboard kingReach(Bitboard s) {
    const Bitboard sideways = ((s << 1) & ~FileA) | ((s >> 1) & ~FileH);
    const Bitboard row = s | sideways;
    return sideways | (row << 8) | (row >> 8);
}

Bitboard pawnAttacks(Square pawn) { return board::pawnAttackMask<board::White>(pawn); }

// The pawn's side to move: it wins with a king move to a position the
// defender loses, or with a push. A king may not step next to the weak king
// (nor onto the pawn); the weak king may not stand where the pawn attacks
// it, since it would be in check with the other side to move.
Bitboard pawnSideWins(const Bitboard (*defenderLoses)[64], Square pawn, Square strong) {
    Bitboard wins = 0;
    for (Bitboard moves = board::kingAttacks[strong] & ~bit(pawn); moves;) {
        const Square to = board::popLowest(moves);
        wins |= defenderLoses[pawn][to] & ~board::kingAttacks[to];
    }
    const Square push = pawn + 8;
    if (push != strong) {
        Bitboard pushWins;
        if (rankOf(push) == 7) {
            // A new queen the defender cannot take wins.
            pushWins = (board::kingAttacks[strong] & bit(push)) ? ~Bitboard(0) : ~board::kingAttacks[push];
        } else {
            pushWins = defenderLoses[push][strong];
            const Square doublePush = pawn + 16;
            if (rankOf(pawn) == 1 && doublePush != strong) pushWins |= defenderLoses[doublePush][strong] & ~bit(doublePush);
        }
        // The weak king on the square in front blocks both pushes.
        wins |= pushWins & ~bit(push);
    }
    return wins & ~pawnAttacks(pawn);
}

// The defender to move loses when it has a move and every move lands on a
// position the pawn's side wins (taking the pawn, or a king onto a king,
// never does). Its king may not move where the pawn or the strong king attack.
Bitboard defenderLoses(const Bitboard (*pawnSideWins)[64], Square pawn, Square strong) {
    const Bitboard allowed = ~pawnAttacks(pawn) & ~board::kingAttacks[strong];
    return kingReach(allowed) & ~kingReach(allowed & ~pawnSideWins[pawn][strong]);
}

}  // namespace

void buildKpkBitbase() {
    Bitboard(*const pawnSide)[64] = kpkBitbase[0];
    Bitboard(*const defender)[64] = kpkBitbase[1];
    std::memset(kpkBitbase, 0, sizeof kpkBitbase);

    // Wins only ever grow, and each pass reads what the passes before it
    // (and its own earlier entries) found; no pawn stands on the first or
    // last rank, and no two men on one square.
    for (bool changed = true; changed;) {
        changed = false;
        for (Square pawn = 8; pawn < 56; pawn++)
            for (Square strong = 0; strong < 64; strong++) {
                if (strong == pawn) continue;
                const Bitboard free = ~bit(pawn) & ~bit(strong);
                const Bitboard p = pawnSideWins(defender, pawn, strong) & free;
                const Bitboard d = defenderLoses(pawnSide, pawn, strong) & free;
                if (p != pawnSide[pawn][strong] || d != defender[pawn][strong]) changed = true;
                pawnSide[pawn][strong] = p;
                defender[pawn][strong] = d;
            }
    }
}

}  // namespace eval
