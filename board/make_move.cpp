#include "board/make_move.h"

#include "board/bitboard.h"
#include "board/castling.h"
#include "board/magics.h"
#include "board/material_index.h"
#include "board/tt_location.h"
#include "board/zobrist.h"
#include "eval/pawn_hash.h"
#include "eval/pst.h"

namespace board {

namespace {

using eval::pst;

inline Bitboard sliderAttacksOf(int piece, Square s, Bitboard occupied) {
    if (isBishop(piece)) return bishopAttacks(s, occupied);
    if (isRook(piece)) return rookAttacks(s, occupied);
    return queenAttacks(s, occupied);
}

inline Bitboard allSliders() {
    const Bitboard* bb = placement.pieceBB;
    return occupancy() & ~(bb[WhitePawn] | bb[BlackPawn] | bb[WhiteKnight] | bb[BlackKnight] |
                           bb[WhiteKing] | bb[BlackKing]);
}

// The child's slider attacks: copied where no changed square lies on the
// parent's entry, recomputed where one does (a queen only on the kind of
// line that was touched). Entries of the squares in fresh are done already.
void updateSliderAttacks(const PositionState* parent, PositionState* child, Bitboard changed,
                         Bitboard fresh) {
    Bitboard occupied = occupancy();
    for (Bitboard others = allSliders() & ~fresh; others;) {
        Square s = popLowest(others);
        Bitboard previous = parent->sliderAttacks[s];
        Bitboard touched = previous & changed;
        if (!touched) {
            child->sliderAttacks[s] = previous;
            continue;
        }
        int piece = placement.squares[s];
        if (!isQueen(piece)) {
            child->sliderAttacks[s] = sliderAttacksOf(piece, s, occupied);
        } else if (!(touched & rookLines[s])) {
            child->sliderAttacks[s] = (previous & rookLines[s]) | bishopAttacks(s, occupied);
        } else if (!(touched & bishopLines[s])) {
            child->sliderAttacks[s] = (previous & bishopLines[s]) | rookAttacks(s, occupied);
        } else {
            child->sliderAttacks[s] = queenAttacks(s, occupied);
        }
    }
}

inline void enterChild(PositionState* child, Move move) {
    nodeCount++;
    current = child;
    keyHistory[++historyTop] = child->key;
    child->lastMove = move;
    child->pruneFlags = 0;
}

}  // namespace

template <Color Us> void makeMove(Move move) {
    constexpr Color Them = ~Us;
    constexpr int OwnPawn = pieceOf<Us>(WhitePawn);
    constexpr int EnemyPawn = pieceOf<Them>(WhitePawn);
    constexpr int OwnRook = pieceOf<Us>(WhiteRook);

    PositionState* parent = current;
    PositionState* child = parent + 1;
    BoardState& b = placement;
    const Square from = moveFrom(move), to = moveTo(move);
    const int moved = b.squares[from];
    // A castling rook leaves first: the king may land on its square, and it
    // may land on the king's. A castling king may also stay where it is.
    const bool castles = isCastling(move);
    if (castles) {
        const Square rookFrom = wingOfMove<Us>(move).rookFrom;
        b.squares[rookFrom] = Empty;
        b.pieceBB[OwnRook] ^= bit(rookFrom);
        b.pieceBB[Us] ^= bit(rookFrom);
    }
    const int taken = castles ? int(Empty) : b.squares[to];

    child->epSquare = 0;
    child->captured = std::uint8_t(taken);
    child->movedPiece = std::uint8_t(moved);

    // Empty when a castling king stays where it is.
    const Bitboard fromTo = bit(from) ^ bit(to);
    b.squares[from] = Empty;
    b.squares[to] = std::uint8_t(moved);
    b.pieceBB[moved] ^= fromTo;
    b.pieceBB[Us] ^= fromTo;
    if (taken) {
        b.pieceBB[taken] ^= bit(to);
        b.pieceBB[Them] ^= bit(to);
    }

    const int rights = parent->castleRights & castling.keptRights[from] & castling.keptRights[to];
    child->castleRights = std::uint8_t(rights);
    const Key castleChange = castleKeys[parent->castleRights] ^ castleKeys[rights];

    std::int32_t pstScore = parent->pstScore + pst[moved][to] - pst[moved][from];
    Key key = parent->key ^ castleChange ^ pieceKeys[moved][from] ^ pieceKeys[moved][to];
    Key pawnKey = parent->pawnKey ^ castleChange;
    std::int32_t material = parent->material;
    Bitboard changed = bit(from);
    int reversible = 0;
    int clock = 0;

    if (taken) {
        pstScore -= pst[taken][to];
        key ^= pieceKeys[taken][to];
        if (isPawn(taken)) pawnKey ^= pieceKeys[taken][to];
        material -= materialWeight[taken];
        if ((material & materialOverflow) && !isPawn(taken) && !countsExceedIndex())
            material &= ~materialOverflow;
    } else {
        changed |= bit(to);
        // Both counters saturate rather than wrap: a position past the
        // fifty-move limit must stay drawn however long the game runs.
        reversible = parent->reversiblePlies + (parent->reversiblePlies < 255);
        clock = parent->halfMoveClock + (parent->halfMoveClock < 255);
    }

    Bitboard fresh = bit(to);
    if (moved == OwnPawn) {
        reversible = 0;
        clock = 0;
        pawnKey ^= pieceKeys[moved][from] ^ pieceKeys[moved][to];
        if (isEnPassant(move)) {
            const Square victim = to ^ 8;
            b.squares[victim] = Empty;
            b.pieceBB[EnemyPawn] ^= bit(victim);
            b.pieceBB[Them] ^= bit(victim);
            key ^= pieceKeys[EnemyPawn][victim];
            pawnKey ^= pieceKeys[EnemyPawn][victim];
            material -= materialWeight[EnemyPawn];
            pstScore -= pst[EnemyPawn][victim];
            changed |= bit(victim);
        } else if ((from ^ to) == 16) {
            const Square passed = (from + to) / 2;
            if (b.pieceBB[EnemyPawn] & pawnAttackMask<Us>(passed)) {
                child->epSquare = std::uint8_t(passed);
                key ^= epKeys[passed & 7];
            }
        } else if (isPromotion(move)) {
            const int promoted = moveKind(move) + Us;
            // Before the new man is added: one more than the index counts?
            const int limit = materialIndexLimit[promoted];
            if (popCount(b.pieceBB[promoted]) >= limit) material |= materialOverflow;
            b.squares[to] = std::uint8_t(promoted);
            b.pieceBB[OwnPawn] ^= bit(to);
            b.pieceBB[promoted] ^= bit(to);
            key ^= pieceKeys[OwnPawn][to] ^ pieceKeys[promoted][to];
            pawnKey ^= pieceKeys[OwnPawn][to];
            material += materialWeight[promoted] - materialWeight[OwnPawn];
            pstScore += pst[promoted][to] - pst[OwnPawn][to];
        }
        eval::prefetchPawnEntry(pawnKey);
    } else if (isKing(moved)) {
        pawnKey ^= pieceKeys[moved][from] ^ pieceKeys[moved][to];
        eval::prefetchPawnEntry(pawnKey);
        if (isCastling(move)) {
            // No position before a castling can come back, but the game's
            // clock runs on: the rules reset it for captures and pawn moves only.
            reversible = 0;
            const CastlingWing& wing = wingOfMove<Us>(move);
            b.squares[wing.rookTo] = OwnRook;
            b.pieceBB[OwnRook] ^= bit(wing.rookTo);
            b.pieceBB[Us] ^= bit(wing.rookTo);
            key ^= pieceKeys[OwnRook][wing.rookFrom] ^ pieceKeys[OwnRook][wing.rookTo];
            pstScore += pst[OwnRook][wing.rookTo] - pst[OwnRook][wing.rookFrom];
            changed |= bit(wing.rookFrom) | bit(wing.rookTo);
            fresh |= bit(wing.rookTo);
            child->sliderAttacks[wing.rookTo] = rookAttacks(wing.rookTo, occupancy());
        }
    } else if (isPawn(taken)) {
        eval::prefetchPawnEntry(pawnKey);
    }

    if (parent->epSquare) key ^= epKeys[parent->epSquare & 7];
    key ^= sideKey;
    prefetchTtBucket(key);

    child->key = key;
    child->pawnKey = pawnKey;
    child->material = material;
    child->pstScore = pstScore;
    child->reversiblePlies = std::uint8_t(reversible);
    child->halfMoveClock = std::uint8_t(clock);
    child->turn = Them;

    // The man now on the to-square (a promoted one included) gets a fresh entry.
    const int arrived = b.squares[to];
    if (isSlider(arrived)) child->sliderAttacks[to] = sliderAttacksOf(arrived, to, occupancy());
    updateSliderAttacks(parent, child, changed, fresh);

    enterChild(child, move);
}

template <Color Us> void unmakeMove(Move move) {
    constexpr Color Them = ~Us;
    constexpr int OwnPawn = pieceOf<Us>(WhitePawn);
    constexpr int EnemyPawn = pieceOf<Them>(WhitePawn);
    constexpr int OwnRook = pieceOf<Us>(WhiteRook);

    BoardState& b = placement;
    const Square from = moveFrom(move), to = moveTo(move);
    if (isCastling(move)) {
        // Both men off their targets before either goes back: the squares
        // may be each other's.
        constexpr int OwnKing = pieceOf<Us>(WhiteKing);
        const CastlingWing& wing = wingOfMove<Us>(move);
        b.squares[wing.rookTo] = Empty;
        b.squares[to] = Empty;
        b.squares[from] = OwnKing;
        b.squares[wing.rookFrom] = OwnRook;
        const Bitboard kingMove = bit(from) ^ bit(to);
        const Bitboard rookMove = bit(wing.rookFrom) ^ bit(wing.rookTo);
        b.pieceBB[OwnKing] ^= kingMove;
        b.pieceBB[OwnRook] ^= rookMove;
        b.pieceBB[Us] ^= kingMove ^ rookMove;
        historyTop--;
        current--;
        return;
    }
    int moved = b.squares[to];
    if (isPromotion(move)) {
        b.pieceBB[moved] ^= bit(to);
        moved = OwnPawn;
        b.pieceBB[moved] ^= bit(to);
    }
    const Bitboard fromTo = bit(from) | bit(to);
    b.squares[from] = std::uint8_t(moved);
    b.pieceBB[moved] ^= fromTo;
    b.pieceBB[Us] ^= fromTo;

    const int taken = current->captured;
    b.squares[to] = std::uint8_t(taken);
    if (taken) {
        b.pieceBB[taken] |= bit(to);
        b.pieceBB[Them] |= bit(to);
    } else if (isEnPassant(move)) {
        const Square victim = to ^ 8;
        b.squares[victim] = EnemyPawn;
        b.pieceBB[EnemyPawn] |= bit(victim);
        b.pieceBB[Them] |= bit(victim);
    }

    historyTop--;
    current--;
}

void makeNullMove() {
    PositionState* parent = current;
    PositionState* child = parent + 1;
    Key key = parent->key ^ sideKey;
    if (parent->epSquare) key ^= epKeys[parent->epSquare & 7];
    prefetchTtBucket(key);
    child->key = key;
    child->evalKey = 0;
    // Repetitions do not reach across a pass, but the clock runs on as for
    // the quiet move the pass stands in for: a reset would let the null-move
    // search miss a fifty-move draw that every real move runs into.
    child->reversiblePlies = 0;
    child->halfMoveClock = std::uint8_t(parent->halfMoveClock + (parent->halfMoveClock < 255));
    child->epSquare = 0;
    child->captured = 0;
    child->pruneFlags = 0;
    // The search reads the child's refutation from here, also when the
    // child went straight to the quiescence search and never wrote it.
    child->bestMove = 0;

    child->pawnKey = parent->pawnKey;
    child->material = parent->material;
    child->pstScore = parent->pstScore;
    child->castleRights = parent->castleRights;
    for (Bitboard sliders = allSliders(); sliders;) {
        Square s = popLowest(sliders);
        child->sliderAttacks[s] = parent->sliderAttacks[s];
    }
    for (int c = 0; c < 2; c++) {
        child->attacks[c] = parent->attacks[c];
        child->pawnAttacks[c] = parent->pawnAttacks[c];
        child->kingBlockers[c] = parent->kingBlockers[c];
    }
    child->pawnThreats = parent->pawnThreats;
    child->turn = std::uint8_t(1 - parent->turn);
    child->evalScore = std::int16_t(-parent->evalScore);

    current = child;
    nodeCount++;
    keyHistory[++historyTop] = key;
    child->lastMove = 0;
}

void unmakeNullMove() {
    historyTop--;
    current--;
}

template void makeMove<White>(Move);
template void makeMove<Black>(Move);
template void unmakeMove<White>(Move);
template void unmakeMove<Black>(Move);

}  // namespace board
