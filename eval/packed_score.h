// A middlegame and an endgame value in one 32-bit integer: endgame * 65536 +
// middlegame. Sums of packed values are plain additions; reading the
// endgame half back undoes the borrow a negative middlegame left in it.
#pragma once

#include <cstdint>

namespace eval {

using PackedScore = std::int32_t;

constexpr PackedScore pack(int middlegame, int endgame) {
    return PackedScore(std::uint32_t(endgame) * 65536u + std::uint32_t(middlegame));
}

constexpr int middlegameOf(PackedScore p) { return std::int16_t(std::uint16_t(std::uint32_t(p))); }

constexpr int endgameOf(PackedScore p) { return (p >> 16) + ((p >> 15) & 1); }

}  // namespace eval
