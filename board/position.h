// The position: one placement of the men, changed in place by make and
// unmake, and a stack of per-ply records holding everything that is not
// cheap to recompute. Also the key history for repetition detection. All of
// it belongs to one engine process; another process gets copies only.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace board {

struct BoardState {
    Bitboard pieceBB[16];  // [0] white men, [1] black men, [code] the men of that code
    std::uint8_t squares[64];
};

constexpr int MaxMoves = 230;
constexpr int StackSize = 128;
// The searches stop descending at this index of the stack.
constexpr int MaxSearchPly = 126;
constexpr int KeyHistorySize = 2048;

// Fields in a fixed order: the record is copied whole, also between processes.
struct PositionState {
    Bitboard sliderAttacks[64];  // valid on squares holding a bishop, rook or queen
    Key key;
    Key pawnKey;                 // pawns, kings and castling rights
    Key evalKey;                 // key the evaluation by-products belong to; 0 = none
    Bitboard attacks[2];
    Bitboard pawnAttacks[2];
    Bitboard kingBlockers[2];    // [k]: lone men between a slider of colour k and the other king
    Bitboard pawnThreats;
    Bitboard captureTargets;
    std::uint8_t turn;
    std::uint8_t captured;       // 0 also after en passant
    std::uint8_t castleRights;
    // Plies since the last capture, pawn move or castling, or since the
    // set-up or a null move: how far back the key history may repeat.
    std::uint8_t reversiblePlies;
    // The game's half-move clock, from the FEN on: plies since the last
    // capture or pawn move. The fifty-move rule reads it. Both counts
    // saturate at 255 rather than wrap: a position past the limit must
    // stay drawn however long the game runs.
    std::uint8_t halfMoveClock;
    std::uint8_t epSquare;       // 0 = none; set only when a capture there is possible
    std::uint8_t pruneFlags;
    std::uint8_t movedPiece;
    std::uint8_t pickerStage;
    std::int16_t evalScore;
    std::uint16_t lastMove;
    std::uint16_t killers[2];
    std::int32_t bestMove;
    std::int32_t material;       // material index plus materialOverflow
    std::int32_t pstScore;
    std::int32_t checkMargin;
    // Indices into moves, not pointers: a record copied into another
    // process (a split point) keeps its meaning there.
    std::uint32_t quietStart;
    std::uint32_t nextMove;
    std::uint32_t moves[MaxMoves];  // low 16 bits the move, high 16 bits its order score; 0 ends
};

static_assert(sizeof(PositionState) <= 1600, "a record must fit its copy in a split point");

// Set while a side has more men of one kind than the material index counts.
constexpr std::int32_t materialOverflow = 0x40000000;

inline BoardState placement;
inline PositionState positionStack[StackSize];
inline PositionState* current = positionStack;
inline Key keyHistory[KeyHistorySize];
inline int historyTop = 0;
inline std::uint64_t nodeCount = 0;

inline int ply() { return int(current - positionStack); }

// The man a move takes: none for a castling, whose king may land on its
// own rook's square.
inline int takenBy(Move move) {
    return isCastling(move) ? int(Empty) : placement.squares[moveTo(move)];
}

inline Bitboard occupancy() { return placement.pieceBB[White] | placement.pieceBB[Black]; }

// Fifty-move rule, or the current key seen before, with the same side to
// move, within the reversible stretch. The history always holds that
// stretch: reversiblePlies counts only plies the engine has keys for.
inline bool isDrawByRule() {
    if (current->halfMoveClock > 100) return true;
    const int r = current->reversiblePlies;
    for (int j = 4; j <= r; j += 2)
        if (keyHistory[historyTop - j] == current->key) return true;
    return false;
}

// Only positions since the last capture, pawn move or castling can come
// back, so when a long game fills its share of the history, the keys of
// that stretch move to the front and the older ones go. The stretch is at
// most 256 keys (the count saturates), so any length of game fits.
inline void keepReversibleStretch() {
    const int kept = current->reversiblePlies + 1;
    for (int i = 0; i < kept; i++) keyHistory[i] = keyHistory[historyTop + 1 - kept + i];
    historyTop = kept - 1;
}

}  // namespace board
