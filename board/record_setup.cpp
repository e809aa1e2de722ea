/*
 * Rebuilds a record's derived fields in one pass over the 64 squares of the shared placement,
 * xoring keys and adding weights for each piece it meets.
 */
#include "board/record_setup.h"

#include "board/magics.h"
#include "board/material_index.h"
#include "board/zobrist.h"
#include "eval/pst.h"

namespace board {

void computeRecord(PositionState& record) {
    Key key = pieceKeys[0][0] ^ castleKeys[record.castleRights];
    if (record.turn == Black) key ^= sideKey;
    // Zero means no en-passant square, as a1 can never be one; only the file enters the key.
    if (record.epSquare) key ^= epKeys[record.epSquare & 7];
    Key pawnKey = castleKeys[record.castleRights];
    std::int32_t material = 0, pstScore = 0;
    const Bitboard occupied = occupancy();
    for (Square s = 0; s < 64; s++) {
        int code = placement.squares[s];
        if (!code) continue;
        key ^= pieceKeys[code][s];
        // The pawn key leaves out the turn and the en-passant file, so positions differing only
        // there share it.
        if (isPawn(code) || isKing(code)) pawnKey ^= pieceKeys[code][s];
        material += materialWeight[code];
        pstScore += eval::pst[code][s];
        if (isBishop(code)) record.sliderAttacks[s] = bishopAttacks(s, occupied);
        else if (isRook(code)) record.sliderAttacks[s] = rookAttacks(s, occupied);
        else if (isQueen(code)) record.sliderAttacks[s] = queenAttacks(s, occupied);
    }
    // The flag makes the evaluation skip the material table, which cannot be indexed with such
    // counts.
    if (countsExceedIndex()) material |= materialOverflow;
    record.key = key;
    record.pawnKey = pawnKey;
    record.material = material;
    record.pstScore = pstScore;
}

}  // namespace board
