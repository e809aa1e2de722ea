#include "board/fen.h"

#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/material_index.h"
#include "board/record_setup.h"
#include "board/zobrist.h"

namespace board {

namespace {

// A FEN read into plain fields, checked before anything of the engine's
// state is touched.
struct ParsedFen {
    std::uint8_t squares[64];
    int turn;
    int castleRights;
    int epSquare;
};

// Next whitespace-separated field; returns its length, 0 at the end.
std::size_t nextField(const char*& text, const char*& field) {
    while (*text == ' ' || *text == '\t') text++;
    field = text;
    while (*text && *text != ' ' && *text != '\t') text++;
    return std::size_t(text - field);
}

const char* parsePlacement(const char* field, std::size_t length, ParsedFen& fen) {
    std::memset(fen.squares, Empty, sizeof fen.squares);
    int rank = 7, file = 0;
    for (std::size_t i = 0; i < length; i++) {
        char c = field[i];
        if (c == '/') {
            if (file != 8) return "a rank of the placement does not have 8 squares";
            if (--rank < 0) return "the placement has more than 8 ranks";
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return "a rank of the placement has more than 8 squares";
        } else if (int code = fenPieceCode[std::uint8_t(c)]) {
            if (file >= 8) return "a rank of the placement has more than 8 squares";
            Square s = makeSquare(file++, rank);
            if (isBishop(code) && !isLightSquare(s)) code += 2;
            fen.squares[s] = std::uint8_t(code);
        } else {
            return "the placement holds a character that is neither a man nor a digit";
        }
    }
    if (rank != 0 || file != 8) return "the placement does not describe 8 ranks of 8 squares";
    return nullptr;
}

const char* checkMen(const ParsedFen& fen) {
    int count[16] = {};
    for (Square s = 0; s < 64; s++) {
        count[fen.squares[s]]++;
        if (isPawn(fen.squares[s]) && (rankOf(s) == 0 || rankOf(s) == 7))
            return "a pawn stands on the first or last rank";
    }
    if (count[WhiteKing] != 1 || count[BlackKing] != 1)
        return "the position does not have exactly one king of each colour";
    for (int c = 0; c < 2; c++) {
        int men = 0, extra = 0;
        for (int code = WhitePawn + c; code <= BlackKing; code += 2) men += count[code];
        // Men beyond the starting set must have come from promoted pawns.
        auto beyond = [&](int code, int start) { return count[code] > start ? count[code] - start : 0; };
        extra = beyond(WhiteKnight + c, 2) + beyond(WhiteLightBishop + c, 1) +
                beyond(WhiteDarkBishop + c, 1) + beyond(WhiteRook + c, 2) + beyond(WhiteQueen + c, 1);
        if (men > 16 || count[WhitePawn + c] + extra > 8)
            return "a side has more men than a game can produce";
    }
    return nullptr;
}

// Rights kept only where the king and the rook stand on their squares:
// castling moves a rook that must be there.
int supportedRights(const ParsedFen& fen, int rights) {
    for (int c = 0; c < 2; c++)
        for (const CastlingWing& wing : castlingWings[c])
            if (fen.squares[wing.kingFrom] != WhiteKing + c || fen.squares[wing.rookFrom] != WhiteRook + c)
                rights &= ~wing.right;
    return rights;
}

// The en-passant square counts only when a capture there is possible.
int epSquareOf(const ParsedFen& fen, const char* field, std::size_t length) {
    if (length < 2 || field[0] < 'a' || field[0] > 'h' || field[1] < '1' || field[1] > '8') return 0;
    Square s = makeSquare(field[0] - 'a', field[1] - '1');
    if (rankOf(s) != (fen.turn == White ? 5 : 2)) return 0;
    Square pushed = s ^ 8;
    int them = 1 - fen.turn;
    if (fen.squares[s] != Empty || fen.squares[pushed] != WhitePawn + them) return 0;
    int f = fileOf(pushed);
    bool capturer = (f > 0 && fen.squares[pushed - 1] == WhitePawn + fen.turn) ||
                    (f < 7 && fen.squares[pushed + 1] == WhitePawn + fen.turn);
    return capturer ? s : 0;
}

}  // namespace

void buildFenTable() {
    static constexpr struct { char letter; int code; } letters[12] = {
        {'P', WhitePawn}, {'N', WhiteKnight}, {'B', WhiteLightBishop}, {'R', WhiteRook},
        {'Q', WhiteQueen}, {'K', WhiteKing}, {'p', BlackPawn}, {'n', BlackKnight},
        {'b', BlackLightBishop}, {'r', BlackRook}, {'q', BlackQueen}, {'k', BlackKing}};
    for (int& code : fenPieceCode) code = 0;
    for (const auto& l : letters) fenPieceCode[std::uint8_t(l.letter)] = l.code;
}

bool setupFromFen(const char* text, const char** error) {
    ParsedFen fen;
    const char* field;
    std::size_t length = nextField(text, field);
    if (const char* e = parsePlacement(field, length, fen)) return *error = e, false;
    if (const char* e = checkMen(fen)) return *error = e, false;

    length = nextField(text, field);
    if (length == 0) return *error = "the side to move is missing", false;
    fen.turn = field[0] == 'b' ? Black : White;

    fen.castleRights = 0;
    length = nextField(text, field);
    const char* end = field + length;
    if (field < end && *field == '-') field++;
    static constexpr struct { char letter; int right; } castleLetters[4] = {
        {'K', WhiteKingSide}, {'Q', WhiteQueenSide}, {'k', BlackKingSide}, {'q', BlackQueenSide}};
    for (const auto& l : castleLetters)
        if (field < end && *field == l.letter) fen.castleRights |= l.right, field++;
    fen.castleRights = supportedRights(fen, fen.castleRights);

    length = nextField(text, field);
    fen.epSquare = epSquareOf(fen, field, length);

    // The side not to move must not be in check: its king could be taken.
    BoardState saved = placement;
    std::memset(&placement, 0, sizeof placement);
    for (Square s = 0; s < 64; s++)
        if (int code = fen.squares[s]) {
            placement.squares[s] = std::uint8_t(code);
            placement.pieceBB[code] |= bit(s);
            placement.pieceBB[code & 1] |= bit(s);
        }
    Color waiting = fen.turn == White ? Black : White;
    if (isAttackedBy(kingSquare(waiting), ~waiting)) {
        placement = saved;
        return *error = "the side not to move is in check", false;
    }

    current = positionStack;
    PositionState& root = positionStack[0];
    std::memset(&root, 0, sizeof root);
    root.turn = std::uint8_t(fen.turn);
    root.castleRights = std::uint8_t(fen.castleRights);
    root.epSquare = std::uint8_t(fen.epSquare);
    historyTop = 0;
    computeRecord(root);
    keyHistory[0] = root.key;
    return true;
}

int fenFullMoveNumber(const char* text) {
    const char* field = nullptr;
    std::size_t length = 0;
    for (int i = 0; i < 6; i++) length = nextField(text, field);
    int n = length ? std::atoi(field) : 0;
    return n > 0 && n < 100000 ? n : 1;
}

std::string exportFen(int fullMoveNumber) {
    static constexpr const char* letters = "  PpNnBbBbRrQqKk";
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int code = placement.squares[makeSquare(file, rank)];
            if (!code) {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty), empty = 0;
            fen += letters[code];
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += current->turn == White ? " w " : " b ";
    int rights = current->castleRights;
    if (!rights) fen += '-';
    if (rights & WhiteKingSide) fen += 'K';
    if (rights & WhiteQueenSide) fen += 'Q';
    if (rights & BlackKingSide) fen += 'k';
    if (rights & BlackQueenSide) fen += 'q';
    fen += ' ';
    if (Square ep = current->epSquare) {
        fen += char('a' + fileOf(ep));
        fen += char('1' + rankOf(ep));
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(current->reversiblePlies) + ' ' + std::to_string(fullMoveNumber);
    return fen;
}

}  // namespace board
