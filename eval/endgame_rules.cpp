/*
 * Adjusts the better side's score s and factor f in endings where the usual scaling misleads. A
 * rook-pawn test runs first, then a stalemate test, then a bitbase probe for a lone pawn. They
 * share f, which is lowered but not raised, so a draw found early stands through the later steps.
 * The king and attack sets must be filled before the call.
 */
#include "eval/endgame_rules.h"

#include "eval/kpk_bitbase.h"

namespace eval {

using namespace board;

namespace {

constexpr int KpkWinBonus = 300;

// Squares given as White sees them, mirrored by rank for Black.
template <Color Us>
constexpr Bitboard relativeSquares(Bitboard whiteView) {
    // Each rank is one byte, so the swap turns a7, bit 48, into a2, bit 8.
    return Us == White ? whiteView : __builtin_bswap64(whiteView);
}

template <class... Squares>
constexpr Bitboard squares(Squares... list) {
    return (bit(list) | ...);
}

constexpr Square A7 = 48, B7 = 49, C7 = 50, F7 = 53, G7 = 54, H7 = 55;
// Where the defending king holds a rook pawn's queening corner.
constexpr Bitboard cornerA = squares(A7, B7, A8, B8);
constexpr Bitboard cornerH = squares(G7, H7, G8, H8);
// Where it holds the corner against a pawn blocked on the sixth rank.
constexpr Bitboard wideCornerA = squares(A7, B7, C7, A8, B8, C8);
constexpr Bitboard wideCornerH = squares(F7, G7, H7, F8, G8, H8);

// The bishops of Us that can cover the queening square: a White a-pawn
// needs a light-squared bishop, a Black one a dark-squared bishop.
template <Color Us>
Bitboard bishopsOnColourOf(Square queening) {
    int code = isLightSquare(queening) ? WhiteLightBishop : WhiteDarkBishop;
    return placement.pieceBB[code + Us];
}

template <Color Us>
void wrongBishop(const EvalContext& c, MaterialEntry e, int& f) {
    constexpr Color Them = ~Us;
    constexpr Bitboard FileA = fileMask[0], FileH = fileMask[7];
    bool atMostOneBishop = Us == White ? whiteAtMostOneBishop(e) : blackAtMostOneBishop(e);
    const Bitboard ours = c.pawns[Us];
    if (!atMostOneBishop || (ours & ~(FileA | FileH)) ||
        (knightsOf<Us>() | rooksOf<Us>() | queensOf<Us>()))
        return;
    constexpr Square queeningA = Us == White ? A8 : A1, queeningH = Us == White ? H8 : H1;
    Bitboard theirKing = c.kingBB[Them];
    bool heldA = !(ours & FileH) && !bishopsOnColourOf<Us>(queeningA) &&
                 (theirKing & relativeSquares<Us>(cornerA));
    bool heldH = !(ours & FileA) && !bishopsOnColourOf<Us>(queeningH) &&
                 (theirKing & relativeSquares<Us>(cornerH));
    if (heldA || heldH) {
        // Factors count in fifteenths, so 1 keeps a fifteenth of the score.
        f = f < 1 ? f : 1;
        if (!ours) {
            f = 0;
        } else {
            Square last = rearmostSquare<Us>(ours);
            // Enemy pawns on the neighbouring file, level with or ahead of our rearmost pawn,
            // could offer a capture that leaves the rook file.
            Bitboard levers = c.pawns[Them] & adjacentFiles[fileOf(last)] &
                              (rankMask[rankOf(last)] | ranksAhead<Us>(rankOf(last)));
            // With one pawn each, such as White a5 against Black b7, f still drops to 0; a further
            // pawn on either side leaves it at 1 at most.
            if (!levers || (!moreThanOne(ours) && c.pawns[Them] && !moreThanOne(c.pawns[Them])))
                f = 0;
        }
    }
    if (!ours) return;
    // Black's a7 shifted one step forward lands on a6, so a White pawn there counts as blocked.
    Bitboard blocked = ours & relativeRankMask<Us>(5) & pawnsForward<Them>(c.pawns[Them]);
    if (!blocked) return;
    // The f != 0 test keeps a draw found above from rising to 1.
    if (f != 0 && !(ours & FileH) && (theirKing & relativeSquares<Us>(wideCornerA))) f = 1;
    if (f != 0 && !(ours & FileA) && (theirKing & relativeSquares<Us>(wideCornerH))) f = 1;
}

}  // namespace

template <Color Us>
void endgameCorrections(const EvalContext& c, MaterialEntry e, int& s, int& f) {
    constexpr Color Them = ~Us;
    const PositionState& rec = *c.record;
    wrongBishop<Us>(c, e, f);

    // A king in check would be mated, not stalemated, hence the test on its own square;
    // attacks[Us] must already be complete here.
    if (c.men[Them] == c.kingBB[Them] && rec.turn == Them && !(rec.attacks[Us] & c.kingBB[Them]) &&
        !(c.kingZone[Them] & ~rec.attacks[Us]))
        f = 0;

    if (phaseOf(e) == 0 && c.pawns[Us] && !moreThanOne(c.pawns[Us]) && !c.pawns[Them]) {
        Color toMove = Color(rec.turn);
        // The bonus moves s away from zero: for Black, -150 becomes -450. The caller scales by f
        // afterwards, so a lowered f shrinks the bonus too.
        if (kpkWins(Us, toMove, lowestSquare(c.pawns[Us]), c.king[Us], c.king[Them]))
            s += Us == White ? KpkWinBonus : -KpkWinBonus;
        else
            f = 0;
    }
}

// Callers see just the declaration, so both sides are instantiated here for linking.
template void endgameCorrections<White>(const EvalContext&, MaterialEntry, int&, int&);
template void endgameCorrections<Black>(const EvalContext&, MaterialEntry, int&, int&);

}  // namespace eval
