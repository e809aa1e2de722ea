// The material table: for every material index within range, the material
// score already blended over the phase and scaled, the run-time scale of
// each side, the phase and two flags. Built once at start-up, read-only.
#pragma once

#include <cstdint>

namespace eval {

// Bits 0-15 score (signed, White's view), 16-19 whiteScale, 20-23
// blackScale, 24-29 phase, 30 whiteAtMostOneBishop, 31 blackAtMostOneBishop.
using MaterialEntry = std::uint32_t;

constexpr int MaterialTableSize = 944784;

// Defined once (as the pawn table is) to stay out of the program's file.
extern MaterialEntry materialTable[MaterialTableSize];

constexpr int materialScoreOf(MaterialEntry e) { return std::int16_t(e & 0xFFFF); }
constexpr int whiteScaleOf(MaterialEntry e) { return (e >> 16) & 15; }
constexpr int blackScaleOf(MaterialEntry e) { return (e >> 20) & 15; }
constexpr int phaseOf(MaterialEntry e) { return (e >> 24) & 63; }
constexpr bool whiteAtMostOneBishop(MaterialEntry e) { return (e >> 30) & 1; }
constexpr bool blackAtMostOneBishop(MaterialEntry e) { return (e >> 31) & 1; }

void buildMaterialTable();

}  // namespace eval
