/*
 * Fills the global bitboard tables from plain file and rank arithmetic. The line sets of a square
 * come first, because its slider masks and centre diagonal are cut from them. Tables that combine
 * the entries of two squares wait until the first loop has finished all 64. The file and rank
 * tables need only constant masks, so the two builders can run in either order.
 */
#include "board/tables.h"

#include <cstdlib>

namespace board {

namespace {

int chebyshev(Square a, Square b) {
    int df = std::abs(fileOf(a) - fileOf(b));
    int dr = std::abs(rankOf(a) - rankOf(b));
    return df > dr ? df : dr;
}

// The square at (file + df, rank + dr), as a bit, or 0 off the board.
Bitboard offsetBit(Square s, int df, int dr) {
    // File and rank are checked apart, since adding to the square number would wrap: h4 plus one
    // file would become a5.
    int f = fileOf(s) + df, r = rankOf(s) + dr;
    return (f >= 0 && f < 8 && r >= 0 && r < 8) ? bit(makeSquare(f, r)) : 0;
}

int sign(int x) { return (x > 0) - (x < 0); }

}  // namespace

void buildLineTables() {
    for (Square s = 0; s < 64; s++) {
        int f = fileOf(s), r = rankOf(s);
        fileLine[s] = fileMask[f] & ~bit(s);
        rankLine[s] = rankMask[r] & ~bit(s);
        diagLine[s] = antiDiagLine[s] = 0;
        for (Square t = 0; t < 64; t++) {
            if (t == s) continue;
            if (rankOf(t) - fileOf(t) == r - f) diagLine[s] |= bit(t);
            if (rankOf(t) + fileOf(t) == r + f) antiDiagLine[s] |= bit(t);
        }
        rookLines[s] = fileLine[s] | rankLine[s];
        bishopLines[s] = diagLine[s] | antiDiagLine[s];
        queenLines[s] = rookLines[s] | bishopLines[s];

        // A man on the last square of a ray hides nothing behind it, so the border is left out.
        bishopMask[s] = bishopLines[s] & 0x007E7E7E7E7E7E00ULL;
        Bitboard edges = 0;
        // A border the rook itself stands on stays in, because its line runs along it: a1 keeps
        // a2-a7 and b1-g1, 12 squares, while d4 keeps 10.
        if (f != 0) edges |= fileMask[0];
        if (r != 0) edges |= rankMask[0];
        if (f != 7) edges |= fileMask[7];
        if (r != 7) edges |= rankMask[7];
        rookMask[s] = rookLines[s] & ~edges;

        knightAttacks[s] = kingAttacks[s] = kingZone2[s] = 0;
        for (Square t = 0; t < 64; t++) {
            int df = std::abs(fileOf(t) - f), dr = std::abs(rankOf(t) - r);
            if ((df == 1 && dr == 2) || (df == 2 && dr == 1)) knightAttacks[s] |= bit(t);
            int d = chebyshev(s, t);
            if (d == 1) kingAttacks[s] |= bit(t);
            if (d == 1 || d == 2) kingZone2[s] |= bit(t);
        }

        // So b2 and g7 take the a1-h8 direction, b7 and g2 the other.
        bool lowerLeftOrUpperRight = (f <= 3 && r <= 3) || (f >= 4 && r >= 4);
        centreDiagonal[s] = lowerLeftOrUpperRight ? diagLine[s] : antiDiagLine[s];

        pawnMasks[WhitePawnAttacks][s] = offsetBit(s, -1, 1) | offsetBit(s, 1, 1);
        pawnMasks[BlackPawnAttacks][s] = offsetBit(s, -1, -1) | offsetBit(s, 1, -1);
        pawnMasks[WhitePush][s] = offsetBit(s, 0, 1);
        pawnMasks[BlackPush][s] = offsetBit(s, 0, -1);
        pawnMasks[WhiteFrontSpan][s] = pawnMasks[BlackFrontSpan][s] = 0;
        pawnMasks[AdjacentSameOrBelow][s] = pawnMasks[AdjacentSameOrAbove][s] = 0;
        for (Square t = 0; t < 64; t++) {
            if (fileOf(t) == f && rankOf(t) > r) pawnMasks[WhiteFrontSpan][s] |= bit(t);
            if (fileOf(t) == f && rankOf(t) < r) pawnMasks[BlackFrontSpan][s] |= bit(t);
            if (std::abs(fileOf(t) - f) == 1) {
                if (rankOf(t) <= r) pawnMasks[AdjacentSameOrBelow][s] |= bit(t);
                if (rankOf(t) >= r) pawnMasks[AdjacentSameOrAbove][s] |= bit(t);
            }
        }
    }

    // Entries are not cleared first; they rely on static storage starting at zero.
    for (Square s = 0; s < 64; s++)
        for (Square t = 0; t < 64; t++)
            knightCheckReach[s] |= (knightAttacks[s] & knightAttacks[t]) ? bit(t) : 0;

    for (Square a = 0; a < 64; a++) {
        for (Square b = 0; b < 64; b++) {
            betweenMask[a][b] = lineThrough[a][b] = 0;
            // Unaligned pairs and a == b stay 0; past this test the walk below is sure to reach b.
            if (!(queenLines[a] & bit(b))) continue;
            // From a1 to h8 the step is 8 + 1 = 9, from h1 to a8 it is 8 - 1 = 7.
            int step = 8 * sign(rankOf(b) - rankOf(a)) + sign(fileOf(b) - fileOf(a));
            for (Square s = a + step; s != b; s += step) betweenMask[a][b] |= bit(s);
            // The other diagonals of a and b are parallel, and each crosses the shared one at its
            // own square, which its set omits; the intersection is therefore just the shared line.
            // Rook lines work alike.
            if (bishopLines[a] & bit(b)) lineThrough[a][b] = bishopLines[a] & bishopLines[b];
            if (rookLines[a] & bit(b)) lineThrough[a][b] = rookLines[a] & rookLines[b];
        }
    }
}

void buildFileRankTables() {
    for (int i = 0; i < 8; i++) {
        adjacentFiles[i] = (i > 0 ? fileMask[i - 1] : 0) | (i < 7 ? fileMask[i + 1] : 0);
        ranksAbove[i] = ranksBelow[i] = filesEast[i] = filesWest[i] = 0;
        for (int j = 0; j < 8; j++) {
            if (j > i) ranksAbove[i] |= rankMask[j], filesEast[i] |= fileMask[j];
            if (j < i) ranksBelow[i] |= rankMask[j], filesWest[i] |= fileMask[j];
        }
        int files[3];
        // Entry 0 lies nearest the board's edge and entry 2 farthest from it, so file 5 gives 6,
        // 5, 4. On an edge file the window shifts inward to keep three files.
        if (i == 0) files[0] = 0, files[1] = 1, files[2] = 2;
        else if (i == 7) files[0] = 7, files[1] = 6, files[2] = 5;
        else if (i <= 3) files[0] = i - 1, files[1] = i, files[2] = i + 1;
        else files[0] = i + 1, files[1] = i, files[2] = i - 1;
        for (int k = 0; k < 3; k++) shelterFiles[k][i] = fileMask[files[k]];
    }
}

}  // namespace board
