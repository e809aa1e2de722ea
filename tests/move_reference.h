// Move sets computed the slow, obvious way, straight from the placement,
// to hold the generators, the legality tests and the picker against; and
// a walk over the legal move tree that visits every node evaluated.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/position.h"

namespace testing_support {

// Every pseudo-legal move of the side to move as the legality tests define
// it: own men moving by their rules, no own man or king taken, the king not
// onto an attacked square, castling with its right, free squares and an
// unattacked path. Promotions in all four kinds.
std::vector<board::Move> referencePseudoLegalMoves();

// The pseudo-legal moves after which the own king is not attacked.
std::vector<board::Move> referenceLegalMoves();

bool sideToMoveInCheck();

// The attack and pin sets the evaluation must leave in the record,
// computed from the placement alone.
struct ByProducts {
    board::Bitboard attacks[2];
    board::Bitboard pawnAttacks[2];
    board::Bitboard kingBlockers[2];
};
ByProducts referenceByProducts();

// Calls visit at every node of the legal move tree down to depth plies
// below the current position (the current position included), after the
// evaluation has run on it. Descends by the reference legal moves.
void walkTree(int depth, const std::function<void(int ply)>& visit);

// The same position with colours exchanged and the board turned upside
// down (first four FEN fields), and a move text seen the same way.
std::string mirroredFen(const std::string& fen);
std::string mirroredMoveText(const std::string& text);

// Sorted copies, and a readable difference of two move sets ("" if equal).
std::vector<board::Move> sorted(std::vector<board::Move> moves);
std::string differenceOf(const std::vector<board::Move>& expected,
                         const std::vector<board::Move>& actual);
std::string moveName(board::Move move);

}  // namespace testing_support
