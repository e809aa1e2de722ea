/*
 * Builds the legal moves and the attack and pin sets of the current position by scanning all 64
 * squares, with sliders walked over the occupied squares. It works on the shared board state
 * (placement, current, castling), which must be set up first. Pseudo-legal moves come first; the
 * legal list and the tree walk then make and unmake them on that same state, so each make needs
 * its unmake before the next move is tried. The remaining functions turn positions and move texts
 * upside down and report how two move lists differ.
 */
#include "tests/move_reference.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "board/attacks.h"
#include "board/castling.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "eval/evaluate.h"

namespace testing_support {

using namespace board;

namespace {

bool attackedBy(Square s, int colour) {
    return (attackersTo(s, occupancy()) & placement.pieceBB[colour]) != 0;
}

// Expects a pawn of the side to move, since the promotion rank is taken from current->turn.
void addPawnMove(std::vector<Move>& out, Square from, Square to) {
    const int lastRank = current->turn == White ? 7 : 0;
    if (rankOf(to) != lastRank) {
        out.push_back(encodeMove(from, to));
        return;
    }
    // Bishops are coded by square colour, so one bishop kind fits each target: a8 is light and
    // gets PromotionLightBishop, b8 the dark one.
    const int bishop = isLightSquare(to) ? PromotionLightBishop : PromotionDarkBishop;
    for (int kind : {PromotionQueen, PromotionRook, bishop, PromotionKnight})
        out.push_back(encodeMove(from, to, kind));
}

// Castling from the squares the position set up, by the rules alone: the
// king goes to the g- or c-file, the rook to the f- or d-file, nothing but
// the two of them stands on or between their squares, and no square the
// king stands on, crosses or reaches is attacked, nor the king's square
// once the castling is made (the rook may have shielded it).
Move referenceCastling(int us, int wing, Bitboard occupied) {
    const int right = us == White ? (wing == KingSide ? WhiteKingSide : WhiteQueenSide)
                                  : (wing == KingSide ? BlackKingSide : BlackQueenSide);
    if (!(current->castleRights & right)) return NoMove;
    const int rank = us == White ? 0 : 7;
    const Square king = castling.squares.king[us], rook = castling.squares.rook[us][wing];
    const Square kingTo = makeSquare(wing == KingSide ? 6 : 2, rank);
    const Square rookTo = makeSquare(wing == KingSide ? 5 : 3, rank);
    if (placement.squares[king] != WhiteKing + us || placement.squares[rook] != WhiteRook + us)
        return NoMove;
    // Both paths are checked with their end squares, skipping the two start squares. With king b1
    // and rook a1 going queenside, b1-c1 and a1-d1 are scanned, so c1 and d1 must be empty.
    for (auto [a, b] : {std::pair{king, kingTo}, std::pair{rook, rookTo}})
        for (Square s = std::min(a, b); s <= std::max(a, b); s++)
            if (s != king && s != rook && (occupied & bit(s))) return NoMove;
    // The range includes the king's start square, which rules out castling while in check.
    for (Square s = std::min(king, kingTo); s <= std::max(king, kingTo); s++)
        if (attackedBy(s, us ^ 1)) return NoMove;
    const Move move = encodeMove(king, kingTo, CastleFlag);
    // Needed when the rook was the shield: king c1, rook b1, enemy rook a1. The king stays on c1
    // and is not attacked beforehand, but the rook's move to d1 opens the rank.
    makeMoveForTurn(move);
    const bool exposed = attackedBy(kingTo, us ^ 1);
    unmakeMoveForTurn(move);
    return exposed ? NoMove : move;
}

// Squares holding men of either colour stay in the set, so callers filter own men themselves.
// Pawns are not handled and would give an empty set.
Bitboard moveSetOf(int piece, Square s, Bitboard occupied) {
    if (isKnight(piece)) return knightAttacks[s];
    if (isKing(piece)) return kingAttacks[s];
    Bitboard set = 0;
    if (isBishop(piece) || isQueen(piece)) set |= slidingAttacksByWalk(s, occupied, true);
    if (isRook(piece) || isQueen(piece)) set |= slidingAttacksByWalk(s, occupied, false);
    return set;
}

}  // namespace

bool sideToMoveInCheck() {
    const int us = current->turn;
    return attackedBy(kingSquare(Color(us)), us ^ 1);
}

std::vector<Move> referencePseudoLegalMoves() {
    std::vector<Move> out;
    const int us = current->turn, them = us ^ 1;
    const Bitboard occupied = occupancy();
    const int forward = us == White ? 8 : -8;
    for (Square from = 0; from < 64; from++) {
        const int piece = placement.squares[from];
        if (!piece || colorOf(piece) != us) continue;
        if (isPawn(piece)) {
            const Square one = from + forward;
            if (!placement.squares[one]) {
                addPawnMove(out, from, one);
                const int startRank = us == White ? 1 : 6;
                // Nested in the test of the first square, so a double step needs both squares
                // empty: e2 (12) passes 20 to reach 28.
                if (rankOf(from) == startRank && !placement.squares[one + forward])
                    out.push_back(encodeMove(from, one + forward));
            }
            for (int side : {-1, 1}) {
                // Without this file test a capture would wrap round the board edge: from h4 (31),
                // one is 39 and side 1 would give 40, which is a6.
                if (fileOf(from) + side < 0 || fileOf(from) + side > 7) continue;
                const Square to = one + side;
                const int victim = placement.squares[to];
                if (victim && colorOf(victim) == them && !isKing(victim))
                    addPawnMove(out, from, to);
                // Zero means no en-passant square; a1 can never be one, so the value is free for
                // that use.
                if (current->epSquare && to == current->epSquare)
                    out.push_back(encodeMove(from, to, EnPassantKind));
            }
            continue;
        }
        for (Bitboard b = moveSetOf(piece, from, occupied); b;) {
            const Square to = popLowest(b);
            const int victim = placement.squares[to];
            if (victim && (colorOf(victim) == us || isKing(victim))) continue;
            // The king still stands on its old square here and blocks sliders. With a rook on a4
            // and the king on e4, f4 looks unattacked; that move stays in this list and
            // referenceLegalMoves drops it.
            if (isKing(piece) && attackedBy(to, them)) continue;
            out.push_back(encodeMove(from, to));
        }
        if (isKing(piece))
            for (int wing : {KingSide, QueenSide})
                if (Move m = referenceCastling(us, wing, occupied)) out.push_back(m);
    }
    return out;
}

std::vector<Move> referenceLegalMoves() {
    std::vector<Move> out;
    // Taken before any move is made, because the test below concerns the mover's king, whoever's
    // turn it then is.
    const Color us = Color(current->turn);
    for (Move move : referencePseudoLegalMoves()) {
        makeMoveForTurn(move);
        const bool exposed = attackedBy(kingSquare(us), ~us);
        unmakeMoveForTurn(move);
        if (!exposed) out.push_back(move);
    }
    return out;
}

ByProducts referenceByProducts() {
    ByProducts r{};
    const Bitboard occupied = occupancy();
    for (Square s = 0; s < 64; s++) {
        const int piece = placement.squares[s];
        if (!piece) continue;
        const int c = colorOf(piece);
        if (isPawn(piece)) {
            r.pawnAttacks[c] |= c == White ? pawnAttackMask<White>(s) : pawnAttackMask<Black>(s);
            r.attacks[c] |= c == White ? pawnAttackMask<White>(s) : pawnAttackMask<Black>(s);
            continue;
        }
        // Includes squares held by the side's own men, which count as guarded.
        r.attacks[c] |= moveSetOf(piece, s, occupied);
        if (!isSlider(piece)) continue;
        const Square king = kingSquare(Color(c ^ 1));
        const Bitboard lines = isBishop(piece) ? bishopLines[s]
                               : isRook(piece) ? rookLines[s]
                                               : queenLines[s];
        if (!(lines & bit(king))) continue;
        // Exactly one man between slider and king is a blocker, whichever colour it has. Rook e1
        // against king e8 with only e4 occupied records e4; with e4 and e5 occupied, or nothing
        // between, no bit is set. The index is the slider's colour, not the king's.
        const Bitboard between = betweenMask[s][king] & occupied;
        if (between && !moreThanOne(between)) r.kingBlockers[c] |= between;
    }
    return r;
}

namespace {

// The visitor must leave the position as it found it, since move generation and the unmakes
// continue from there. Depth must not be negative: only an exact zero stops the descent early.
void walkFrom(int depthLeft, int ply, const std::function<void(int)>& visit) {
    eval::evaluate();
    visit(ply);
    if (depthLeft == 0) return;
    for (Move move : referenceLegalMoves()) {
        makeMoveForTurn(move);
        walkFrom(depthLeft - 1, ply + 1, visit);
        unmakeMoveForTurn(move);
    }
}

}  // namespace

void walkTree(int depth, const std::function<void(int ply)>& visit) { walkFrom(depth, 0, visit); }

std::string mirroredFen(const std::string& fen) {
    std::string fields[4];
    std::size_t at = 0;
    for (std::string& field : fields) {
        while (at < fen.size() && fen[at] == ' ') at++;
        // A missing space gives npos, which min turns into the end of the string; absent fields
        // come out empty.
        const std::size_t end = std::min(fen.find(' ', at), fen.size());
        field = fen.substr(at, end - at);
        at = end;
    }
    auto swapCase = [](char c) {
        return char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    };
    std::string ranks, rank;
    // The added slash flushes the last rank, and each finished rank is put in front of the earlier
    // ones.
    for (char c : fields[0] + "/") {
        if (c != '/') {
            rank += std::isalpha(static_cast<unsigned char>(c)) ? swapCase(c) : c;
            continue;
        }
        ranks = ranks.empty() ? rank : rank + "/" + ranks;
        rank.clear();
    }
    std::string castling;
    // Looping over the fixed letters keeps the usual order: "Kq" becomes "Qk", not "kQ".
    for (char c : std::string("KQkq"))
        if (fields[2].find(swapCase(c)) != std::string::npos) castling += c;
    std::string ep = fields[3];
    // Rank digits reflect about the middle, so e3 becomes e6; a "-" has size 1 and stays.
    if (ep.size() == 2) ep[1] = char('1' + '8' - ep[1]);
    return ranks + (fields[1] == "w" ? " b " : " w ") + (castling.empty() ? "-" : castling) + " " +
           ep;
}

// Needs at least four characters; anything after them, such as a promotion letter, is kept.
std::string mirroredMoveText(const std::string& text) {
    std::string mirrored = text;
    mirrored[1] = char('1' + '8' - text[1]);
    mirrored[3] = char('1' + '8' - text[3]);
    return mirrored;
}

std::vector<Move> sorted(std::vector<Move> moves) {
    std::sort(moves.begin(), moves.end());
    return moves;
}

std::string moveName(Move move) {
    MoveText text;
    moveToText(move, text);
    std::string name = text;
    // The suffixes keep apart moves that share both squares but differ in kind.
    if (isCastling(move)) name += "(castle)";
    if (isEnPassant(move)) name += "(ep)";
    return name;
}

// Sorting is required by set_difference, which also counts copies: a move generated twice but
// expected once is listed as extra. The FEN comes from the current position, so call this while
// the compared position is still set.
std::string differenceOf(const std::vector<Move>& expected, const std::vector<Move>& actual) {
    std::vector<Move> e = sorted(expected), a = sorted(actual), missing, extra;
    std::set_difference(e.begin(), e.end(), a.begin(), a.end(), std::back_inserter(missing));
    std::set_difference(a.begin(), a.end(), e.begin(), e.end(), std::back_inserter(extra));
    if (missing.empty() && extra.empty()) return "";
    std::string text = exportFen() + "\n  missing:";
    for (Move m : missing) text.append(" ").append(moveName(m));
    text += "\n  extra:";
    for (Move m : extra) text.append(" ").append(moveName(m));
    return text;
}

}  // namespace testing_support
