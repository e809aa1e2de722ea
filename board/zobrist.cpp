/*
 * Fills the hash-key tables in one fixed sequence of draws from a shared generator state.
 */
#include "board/zobrist.h"

namespace board {

namespace {
std::uint64_t randomState = 1;
}

Key nextRandom() {
    Key key = 0;
    for (int i = 0; i < 4; i++) {
        randomState = randomState * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL;
        key = (key << 16) | ((randomState >> 32) & 0xFFFF);
    }
    return key;
}

void buildKeys() {
    // Restarting the state makes a repeated call reproduce the same keys; adding or moving a draw
    // below changes the later ones.
    randomState = 1;
    sideKey = nextRandom();
    for (Key& k : epKeys) k = nextRandom();
    for (Key& k : castleKeys) k = nextRandom();
    for (auto& row : pieceKeys)
        for (Key& k : row) k = nextRandom();
}

}  // namespace board
