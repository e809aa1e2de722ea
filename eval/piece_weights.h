// Weights of the piece terms, king safety and the piece-dependent passed-pawn
// terms, as packed middlegame/endgame values from the owner's point of view.
#pragma once

#include "board/types.h"
#include "eval/packed_score.h"

namespace eval {

// Pawns and the king.
constexpr PackedScore BlockedPawn = pack(3, 10);
constexpr PackedScore KingNextToLoosePawn = pack(0, 5);

// King attack: the weight of one attacker of each kind, and the scale by the
// number of attackers.
constexpr int QueenAttackWeight = 40;
// Plain numbers instead of packed pairs, because kingAttackTerm computes a middlegame value only.
constexpr int RookAttackWeight = 25;
constexpr int KnightAttackWeight = 15;
constexpr int BishopAttackWeight = 15;
// clang-format off
constexpr int kingAttackScale[16] = {0, 1, 4, 9, 16, 25, 36, 49,
                                     50, 50, 50, 50, 50, 50, 50, 50};
// clang-format on

// Queens.
constexpr PackedScore QueenNearOwnKing = pack(5, 2);
constexpr PackedScore QueenHitsMan = pack(4, 4);
// The HitByPawn weights are stored as positive numbers and subtracted by the piece terms.
constexpr PackedScore QueenHitByPawn = pack(8, 12);
constexpr PackedScore QueenMobility = pack(2, 2);
constexpr PackedScore QueenOnSeventh = pack(5, 25);
// Replaces QueenOnSeventh instead of adding to it. The rook beside the queen collects
// RookOnSeventhDoubled as well, so the pair makes (15, 40) + (20, 50) = (35, 90).
constexpr PackedScore QueenOnSeventhWithRook = pack(15, 40);

// Rooks.
constexpr PackedScore RookMobility = pack(2, 3);
constexpr PackedScore RookNearOwnKing = pack(3, 1);
constexpr PackedScore RookHitsPawn = pack(2, 3);
constexpr PackedScore RookHitsMinor = pack(4, 5);
constexpr PackedScore RookHitsQueen = pack(5, 5);
constexpr PackedScore RookHitByPawn = pack(7, 10);
// A rook gets at most one of the five weights from here to RookHalfOpenFileGuardedPawn.
// RookFileHoldsKing is added to it: an open file with the enemy king on it is worth (23, 16) +
// (15, 0) = (38, 16).
constexpr PackedScore RookOpenFile = pack(23, 16);
constexpr PackedScore RookFileGuardedMinor = pack(13, 6);
constexpr PackedScore RookFileGuardedMinorLever =
    pack(18, 11);  // an own pawn can attack the minor's guard
constexpr PackedScore RookHalfOpenFile = pack(8, 11);
constexpr PackedScore RookHalfOpenFileGuardedPawn = pack(3, 6);
constexpr PackedScore RookFileHoldsKing = pack(15, 0);
constexpr PackedScore RookOutpostActive = pack(4, 6);
constexpr PackedScore RookOutpost = pack(1, 2);
constexpr PackedScore RookOnSeventh = pack(10, 30);
constexpr PackedScore RookOnSeventhDoubled = pack(20, 50);
constexpr PackedScore RookOnEighth = pack(5, 10);
// Paid only while an enemy pawn or the enemy king stands on the sixth rank or beyond.
constexpr PackedScore RookOnSixth = pack(5, 15);

// Knights.
constexpr PackedScore KnightMobility = pack(6, 8);
constexpr PackedScore KnightNearOwnKing = pack(4, 2);
constexpr PackedScore KnightHitsPawn = pack(3, 4);
constexpr PackedScore KnightHitsBishop = pack(5, 5);
constexpr PackedScore KnightHitsMajor = pack(7, 10);
constexpr PackedScore KnightHitByPawn = pack(5, 7);
constexpr PackedScore KnightOutpostUnsupported = pack(2, 3);
constexpr PackedScore KnightOutpostFifth = pack(11, 13);
constexpr PackedScore KnightOutpostFourthSixth = pack(9, 11);
// The one outpost weight that is added to another: it joins the Fifth or FourthSixth weight on the
// d- and e-files.
constexpr PackedScore KnightOutpostCentre = pack(3, 3);
constexpr PackedScore KnightOutpostIdle = pack(4, 6);

// Bishops.
constexpr PackedScore BishopMobility = pack(5, 5);
constexpr PackedScore BishopNearOwnKing = pack(2, 1);
constexpr PackedScore BishopHitsPawn = pack(3, 4);
constexpr PackedScore BishopHitsKnight = pack(5, 5);
constexpr PackedScore BishopHitsMajor = pack(7, 10);
constexpr PackedScore BishopHitByPawn = pack(5, 7);
// Multiplied by the colour-square sums of the pawn entry, not by a plain number of pawns, and then
// subtracted.
constexpr PackedScore BishopOwnColourPawn = pack(1, 1);
constexpr PackedScore BishopTargetPawn = pack(0, 2);
constexpr PackedScore BishopOutpostActive = pack(4, 6);
constexpr PackedScore BishopOutpost = pack(1, 2);

// Threats.
constexpr PackedScore TwoMenThreatened = pack(15, 25);
// This and the closed variant exclude each other; the presence of a pawn on the file decides.
constexpr PackedScore MajorOnKingFile = pack(5, 20);
constexpr PackedScore MajorOnClosedKingFile = pack(0, 5);

// Pins and discovered-attack candidates, by the piece code of the lone man
// between a White slider and the Black king.
struct PinEntry {
    // Written for a White slider: a White code is an own man that may uncover an attack, a Black
    // code is a pinned man.
    int code;
    PackedScore value;
};

// Indexed directly by piece code, so codes must stay below 16. A code without an entry reads 0,
// which lets the piece terms add the value without testing for it.
struct PinTable {
    PackedScore value[16];
};

// The tables below are built at compile time, where a code outside 0..15 is rejected. If a code is
// listed twice, the later entry wins.
template <int N>
constexpr PinTable pinTable(const PinEntry (&entries)[N]) {
    PinTable table{};
    for (const PinEntry& e : entries) table.value[e.code] = e.value;
    return table;
}

// The same table seen from Black's sliders: every code trades colour.
constexpr PinTable colourSwapped(const PinTable& white) {
    // Flipping the lowest bit changes the colour because a White code is even and its Black
    // counterpart is the next number. The White rook's slot, for example, takes the Black rook's
    // (15, 25) from the bishop table. Codes below WhitePawn stay 0.
    PinTable black{};
    for (int code = board::WhitePawn; code < 16; code++) black.value[code] = white.value[code ^ 1];
    return black;
}

// clang-format off
constexpr PinEntry bishopPinEntries[] = {
    {board::WhitePawn, pack(3, 5)},
    {board::BlackPawn, pack(2, 5)},
    {board::WhiteKnight, pack(3, 5)},
    {board::BlackKnight, pack(2, 5)},
    {board::WhiteRook, pack(3, 5)},
    {board::BlackRook, pack(15, 25)},
    {board::BlackQueen, pack(10, 20)},
    {board::WhiteKing, pack(3, 5)},
};
// A White pawn, a White queen and rooks of both colours have no entry, so as lone blockers of a
// rook they score 0.
constexpr PinEntry rookPinEntries[] = {
    {board::BlackPawn, pack(2, 5)},
    {board::WhiteKnight, pack(3, 5)},
    {board::BlackKnight, pack(2, 5)},
    {board::WhiteLightBishop, pack(3, 5)},
    {board::BlackLightBishop, pack(2, 5)},
    {board::WhiteDarkBishop, pack(3, 5)},
    {board::BlackDarkBishop, pack(2, 5)},
    {board::BlackQueen, pack(10, 20)},
    {board::WhiteKing, pack(3, 5)},
};
// For files and ranks. Pawns, rooks and queens of both colours are left at 0.
constexpr PinEntry queenLinePinEntries[] = {
    {board::WhiteKnight, pack(2, 4)},
    {board::BlackKnight, pack(2, 5)},
    {board::WhiteLightBishop, pack(2, 4)},
    {board::BlackLightBishop, pack(2, 5)},
    {board::WhiteDarkBishop, pack(2, 4)},
    {board::BlackDarkBishop, pack(2, 5)},
    {board::WhiteKing, pack(2, 4)},
};
// For diagonals. A Black pawn and the bishops and queens of both colours are left at 0; a White
// pawn has an entry here but none in the file and rank table.
constexpr PinEntry queenDiagPinEntries[] = {
    {board::WhitePawn, pack(1, 2)},
    {board::WhiteKnight, pack(2, 4)},
    {board::BlackKnight, pack(2, 5)},
    {board::WhiteRook, pack(2, 4)},
    {board::BlackRook, pack(2, 5)},
    {board::WhiteKing, pack(2, 4)},
};
// clang-format on

constexpr PinTable bishopPinWhite = pinTable(bishopPinEntries);
constexpr PinTable rookPinWhite = pinTable(rookPinEntries);
constexpr PinTable queenLinePinWhite = pinTable(queenLinePinEntries);
constexpr PinTable queenDiagPinWhite = pinTable(queenDiagPinEntries);
// Black's tables are derived, so a weight is changed in the White entries only and both sides stay
// equal. The White tables must be defined above, since constant initialisation reads them.
constexpr PinTable bishopPinBlack = colourSwapped(bishopPinWhite);
constexpr PinTable rookPinBlack = colourSwapped(rookPinWhite);
constexpr PinTable queenLinePinBlack = colourSwapped(queenLinePinWhite);
constexpr PinTable queenDiagPinBlack = colourSwapped(queenDiagPinWhite);

// In these four accessors Us is the colour of the slider, not of the blocker. The table is chosen
// at compile time, and the reference is to a namespace constant, so it may be kept.
template <board::Color Us>
constexpr const PinTable& bishopPin() {
    return Us == board::White ? bishopPinWhite : bishopPinBlack;
}
template <board::Color Us>
constexpr const PinTable& rookPin() {
    return Us == board::White ? rookPinWhite : rookPinBlack;
}
template <board::Color Us>
constexpr const PinTable& queenLinePin() {
    return Us == board::White ? queenLinePinWhite : queenLinePinBlack;
}
template <board::Color Us>
constexpr const PinTable& queenDiagPin() {
    return Us == board::White ? queenDiagPinWhite : queenDiagPinBlack;
}

// These checks stop the build if the piece codes are renumbered so that flipping the lowest bit no
// longer trades colours. They repeat weights from the entries above and have to be changed along
// with them.
static_assert(bishopPinBlack.value[board::WhiteRook] == pack(15, 25));
static_assert(bishopPinBlack.value[board::WhiteQueen] == pack(10, 20));
static_assert(queenDiagPinBlack.value[board::BlackPawn] == pack(1, 2));

// Passed pawns, by relative rank.
// clang-format off
constexpr PackedScore passerFreeStop[8] = {
    pack(0, 0), pack(0, 0), pack(0, 0), pack(1, 2), pack(2, 3), pack(3, 5), pack(5, 10), pack(0, 0)};
// The index is 0-based: 6 is a pawn on the seventh rank, one step from promotion. Indices 0 and 7
// are 0 because no pawn can stand there.
constexpr PackedScore passerNoOwnAhead[8] = {
    pack(0, 0), pack(0, 0), pack(0, 0), pack(0, 0), pack(0, 0), pack(3, 5), pack(5, 10), pack(0, 0)};
// Begins at index 4, the fifth rank, and the endgame half is twice the middlegame half throughout,
// as in passerSafePath.
constexpr PackedScore passerNoEnemyAhead[8] = {
    pack(0, 0), pack(0, 0), pack(0, 0), pack(0, 0), pack(5, 10), pack(15, 30), pack(25, 50), pack(0, 0)};
constexpr PackedScore passerSafePath[8] = {
    pack(0, 0), pack(0, 0), pack(0, 0), pack(0, 0), pack(5, 10), pack(10, 20), pack(20, 40), pack(0, 0)};
// Both halves are equal and double with each rank, from 5 on the fourth to 40 on the seventh.
constexpr PackedScore passerQueenEnding[8] = {
    pack(0, 0), pack(0, 0), pack(0, 0), pack(5, 5), pack(10, 10), pack(20, 20), pack(40, 40), pack(0, 0)};
// clang-format on
constexpr PackedScore RookInFrontOfPasser = pack(100, 100);
constexpr PackedScore QueenInFrontOfPasser = pack(10, 10);

}  // namespace eval
