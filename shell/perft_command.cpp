// "go perft N": leaf counts of the legal move tree, per root move.
#include <cstring>

#include "board/attack_sets.h"
#include "board/bitboard.h"
#include "board/legal_moves.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/tables.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "shell/command_text.h"
#include "shell/engine_state.h"
#include "shell/output.h"
#include "shell/perft.h"
#include "shell/uci.h"

namespace shell {

namespace {

using namespace board;

template <Color Us>
constexpr Bitboard forward(Bitboard b) {
    return Us == White ? b << 8 : b >> 8;
}

// The legal moves of a side not in check, counted from the attack and pin
// sets without listing them. Only the enemy's sets are read: kingBlockers
// for the own pinned men, attacks for the king's squares. En passant is
// left to the listing path, which alone tests its rank and diagonal traps.
template <PopCount P, Color Us>
int countQuietPosition() {
    constexpr Color Them = ~Us;
    const PositionState& pos = *current;
    const Bitboard* bb = placement.pieceBB;
    const Bitboard own = bb[Us], occupied = own | bb[Them], empty = ~occupied;
    const Bitboard pawns = bb[pieceOf<Us>(WhitePawn)], knights = bb[pieceOf<Us>(WhiteKnight)];
    const Bitboard kingBB = bb[pieceOf<Us>(WhiteKing)];
    const Square king = lowestSquare(kingBB);
    const Bitboard pinned = pos.kingBlockers[Them] & own;

    int count = popCount<P>(kingAttacks[king] & ~own & ~pos.attacks[Them]);
    for (const CastlingWing& wing : castling.wings[Us])
        if (castlingIsOpen<Us>(wing, pos.castleRights, occupied, pos.attacks[Them])) count++;

    // A pinned knight has no move along its line.
    for (Bitboard b = knights & ~pinned; b;) count += popCount<P>(knightAttacks[popLowest(b)] & ~own);
    for (Bitboard b = own & ~(pawns | knights | kingBB); b;) {
        const Square s = popLowest(b);
        Bitboard to = pos.sliderAttacks[s] & ~own;
        if (pinned & bit(s)) to &= lineThrough[king][s];
        count += popCount<P>(to);
    }

    // Pawns: a move to the last rank counts four times, once per promotion.
    constexpr Bitboard NotFileA = ~fileMask[0], NotFileH = ~fileMask[7];
    const Bitboard thirdRank = rankMask[relativeRank<Us>(2)], lastRank = rankMask[relativeRank<Us>(7)];
    const Bitboard enemy = bb[Them];
    const Bitboard free = pawns & ~pinned;
    const Bitboard one = forward<Us>(free) & empty;
    const Bitboard two = forward<Us>(one & thirdRank) & empty;
    const Bitboard east = forward<Us>(free & NotFileH) << 1 & enemy;
    const Bitboard west = forward<Us>(free & NotFileA) >> 1 & enemy;
    count += popCount<P>(one & ~lastRank) + popCount<P>(two) + popCount<P>(east & ~lastRank) +
             popCount<P>(west & ~lastRank) +
             4 * (popCount<P>(one & lastRank) + popCount<P>(east & lastRank) + popCount<P>(west & lastRank));
    for (Bitboard b = pawns & pinned; b;) {
        const Square s = popLowest(b);
        const Bitboard line = lineThrough[king][s];
        const Bitboard step = forward<Us>(bit(s)) & empty;
        const Bitboard to = (step | (forward<Us>(step & thirdRank) & empty) | (pawnAttackMask<Us>(s) & enemy)) & line;
        count += popCount<P>(to) * ((to & lastRank) ? 4 : 1);
    }
    return count;
}

// A count deep enough never ends: the command loop's input is looked at
// every few thousand interior nodes, and a count that is left returns 0
// from every level.
bool (*interrupted)() = nullptr;
bool countLeft = false;
unsigned interiorNodes = 0;

template <PopCount P, Color Us>
std::uint64_t perftFrom(int depth) {
    constexpr Color Them = ~Us;
    PositionState& pos = *current;
    if (depth == 1 && !pos.epSquare) {
        // The enemy's sets suffice to count; the own ones stay unwritten,
        // so the cache key must not claim the record evaluated.
        if (pos.evalKey != pos.key) {
            pos.evalKey = 0;
            computeAttackSets<Them>();
        }
        if (!(pos.attacks[Them] & placement.pieceBB[pieceOf<Us>(WhiteKing)]))
            return std::uint64_t(countQuietPosition<P, Us>());
        computeAttackSets<Us>();
    } else {
        computeAttackSets();
    }
    Move moves[MaxLegalMoves];
    const int count = legalMoves<Us>(moves);
    if (depth == 1) return std::uint64_t(count);
    if (interrupted && ++interiorNodes % 4096 == 0 && interrupted()) countLeft = true;
    std::uint64_t leaves = 0;
    for (int i = 0; i < count && !countLeft; i++) {
        makeMove<Us>(moves[i]);
        leaves += perftFrom<P, Them>(depth - 1);
        unmakeMove<Us>(moves[i]);
    }
    return leaves;
}

template <PopCount P>
std::uint64_t perftFor(int depth) {
    return current->turn == White ? perftFrom<P, White>(depth) : perftFrom<P, Black>(depth);
}

// "isready" is answered during the count; any other line ends it and is
// handled once it has ended (engine.lineWaiting). At the end of input the
// count goes on to its end, as a piped "go perft" expects.
bool inputEndsTheCount() {
    while (!platform::inputExhausted() && platform::inputPending()) {
        if (!readCommandLine(engine.inputLine, sizeof engine.inputLine)) return false;
        normalizeCommand(engine.inputLine);
        if (std::strcmp(engine.inputLine, "isready") == 0) {
            say("readyok");
            continue;
        }
        engine.lineWaiting = true;
        return true;
    }
    return false;
}

}  // namespace

std::uint64_t perft(int depth) {
    if (depth <= 0) return 1;
    static const bool hardware = platform::hasPopcntInstruction();
    return hardware ? perftFor<PopCount::Hardware>(depth) : perftFor<PopCount::Portable>(depth);
}

void perftCommand(int depth) {
    // The records of the stack bound the depth.
    constexpr int MaxPerftDepth = MaxSearchPly - 1;
    // A count beyond that could never end: refused rather than started.
    if (depth > MaxPerftDepth) {
        say("info string perft depth %d is too deep: at most %d", depth, MaxPerftDepth);
        return;
    }
    std::uint64_t total = 1;
    countLeft = false;
    interrupted = inputEndsTheCount;
    if (depth > 0) {
        total = 0;
        computeAttackSets();
        Move moves[MaxLegalMoves];
        const int count = legalMovesForTurn(moves);
        for (int i = 0; i < count; i++) {
            makeMoveForTurn(moves[i]);
            const std::uint64_t leaves = perft(depth - 1);
            unmakeMoveForTurn(moves[i]);
            if (countLeft) break;
            MoveText text;
            moveToText(moves[i], text);
            say("%s: %llu", text, static_cast<unsigned long long>(leaves));
            total += leaves;
        }
    }
    interrupted = nullptr;
    if (countLeft) {
        say("info string perft left before its end");
        return;
    }
    say("%s", "");
    say("Nodes searched: %llu", static_cast<unsigned long long>(total));
}

}  // namespace shell
