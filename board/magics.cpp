/*
 * Fills the shared table so that a slider's attacks become a single lookup. Each square first gets
 * a shift and an offset per slider kind; then every blocker subset of its mask is walked ray by
 * ray and stored where the lookup will compute its index. Lookups are valid only after this has
 * run.
 */
#include "board/magics.h"

#include "board/bitboard.h"

namespace board {

Bitboard sliderTable[SliderTableSize];

Bitboard slidingAttacksByWalk(Square s, Bitboard occupied, bool diagonal) {
    static constexpr int rookDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static constexpr int bishopDirections[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const auto& directions = diagonal ? bishopDirections : rookDirections;
    Bitboard attacks = 0;
    for (const auto& d : directions) {
        int f = fileOf(s) + d[0], r = rankOf(s) + d[1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            Square t = makeSquare(f, r);
            attacks |= bit(t);
            // The blocker's own square is already included, whatever its colour, so callers mask
            // out their own men.
            if (occupied & bit(t)) break;
            f += d[0];
            r += d[1];
        }
    }
    return attacks;
}

namespace {

// Enumerates every subset of the square's mask, in the order of the index
// bits over the mask's squares listed from a1 upwards.
void fillBlock(Square s, Bitboard mask, Bitboard magic, int shift, int offset, bool diagonal) {
    Square listed[12];
    int n = 0;
    for (Bitboard m = mask; m;) listed[n++] = popLowest(m);
    for (int i = 0; i < (1 << n); i++) {
        Bitboard occupied = 0;
        for (int k = 0; k < n; k++)
            if (i & (1 << k)) occupied |= bit(listed[k]);
        // Must match the index formula of bishopAttacks and rookAttacks; subsets may share a slot
        // only if their attacks are equal.
        sliderTable[offset + int((occupied * magic) >> shift)] =
            slidingAttacksByWalk(s, occupied, diagonal);
    }
}

}  // namespace

void buildSliderTable() {
    int offset = 0;
    for (Square s = 0; s < 64; s++) {
        // A mask of 6 squares gives shift 58, leaving a 6-bit index and a block of 64 entries.
        bishopShift[s] = 64 - popCount(bishopMask[s]);
        bishopOffset[s] = offset;
        offset += 1 << (64 - bishopShift[s]);
    }
    for (Square s = 0; s < 64; s++) {
        rookShift[s] = 64 - popCount(rookMask[s]);
        rookOffset[s] = offset;
        offset += 1 << (64 - rookShift[s]);
    }
    for (Square s = 0; s < 64; s++) {
        fillBlock(s, bishopMask[s], bishopMagic[s], bishopShift[s], bishopOffset[s], true);
        fillBlock(s, rookMask[s], rookMagic[s], rookShift[s], rookOffset[s], false);
    }
}

}  // namespace board
