// The flag word every node search takes, the score bounds, and the small
// node tests all searches share.
#pragma once

#include "board/bitboard.h"
#include "board/position.h"
#include "board/tables.h"

namespace search {

// Flag word: bits 0-15 a move hint (the move to exclude in the exclusion
// searches), bits 16-19 the extension the move into the node received.
constexpr int MoveHintMask = 0xFFFF;
constexpr int ExtensionShift = 16;
constexpr int ExtensionMask = 0xF0000;
constexpr int ProbeInQuiescence = 0x100000;
constexpr int CheckDraws = 0x200000;  // in the quiescence evasion search: the ply guard
constexpr int NeedEval = 0x400000;
constexpr int SkipNull = 0x800000;
constexpr int KeepKillersFlag = 0x1000000;
// What a child reached by a real move gets.
constexpr int ChildFlags = ProbeInQuiescence | CheckDraws | NeedEval;

// A side mated at ply p scores -MateValue + p.
constexpr int MateValue = 32760;

inline int extensionOf(int flags) { return (flags & ExtensionMask) >> ExtensionShift; }

// Quiet for pruning and ordering: to an empty square, no en passant or
// promotion (castling counts as quiet).
inline bool isQuiet(board::Move move) {
    return move < board::EnPassantKind && !board::takenBy(move);
}

// Quiet and without any kind bits: castling excluded.
inline bool isPlainQuiet(board::Move move) {
    return move < board::CastleFlag && !board::takenBy(move);
}

template <board::Color Us>
inline bool inCheck() {
    return board::current->attacks[~Us] & board::placement.pieceBB[board::pieceOf<Us>(board::WhiteKing)];
}

// The move that would take back the side to move's own previous move, or 0.
// There is none at the root: the record before it does not exist.
inline board::Move ownPreviousMoveReversed() {
    using namespace board;
    if (current == positionStack) return 0;
    const Move previous = current[-1].lastMove;
    return encodeMove(moveTo(previous), moveFrom(previous));
}

// An enemy pawn one step from promoting, on the own second rank.
template <board::Color Us>
inline board::Bitboard enemyPawnsOnSecondRank() {
    using namespace board;
    return placement.pieceBB[pieceOf<~Us>(WhitePawn)] & rankMask[relativeRank<Us>(1)];
}

// The capture targets that a margin below alpha (or beta) leaves worth
// taking: pawns go first when the score is more than 200 short, then
// knights and bishops (500), rooks (700), queens (1400). floor is raised to
// the most the remaining captures could fail to reach. The test is
// score + margin - slack < bound, so the quiescence search (slack 1) and
// the evasion search (slack 0) share it.
template <board::Color Us, int Slack>
inline board::Bitboard reducedTargets(int score, int bound, int& floor) {
    using namespace board;
    constexpr Color Them = ~Us;
    const Bitboard* bb = placement.pieceBB;
    Bitboard targets = bb[Them];
    if (score + 200 - Slack >= bound) return targets;
    targets &= ~bb[pieceOf<Them>(WhitePawn)];
    floor = score + 200;
    if (score + 500 - Slack >= bound) return targets;
    targets &= ~(bb[pieceOf<Them>(WhiteKnight)] | bb[pieceOf<Them>(WhiteLightBishop)] |
                 bb[pieceOf<Them>(WhiteDarkBishop)]);
    floor = score + 500;
    if (score + 700 - Slack >= bound) return targets;
    targets &= ~bb[pieceOf<Them>(WhiteRook)];
    floor = score + 700;
    if (score + 1400 - Slack >= bound) return targets;
    targets &= ~bb[pieceOf<Them>(WhiteQueen)];
    floor = score + 1400;
    return targets;
}

inline int floorLog2(int n) { return 31 - __builtin_clz(unsigned(n)); }

}  // namespace search
