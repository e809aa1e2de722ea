#include "board/fen.h"

#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/castling.h"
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
    CastlingSquares castling;
    Square kingSquare[2];
    int epSquare;
    int halfMoveClock;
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

// The back-rank square of a colour's rook on a file, or -1.
int rookOnFile(const ParsedFen& fen, int colour, int file) {
    const Square s = makeSquare(file, colour == White ? 0 : 7);
    return fen.squares[s] == WhiteRook + colour ? s : -1;
}

void addNote(std::string* notes, const std::string& text) {
    if (!notes) return;
    if (!notes->empty()) *notes += "; ";
    *notes += text;
}

// One letter of the castling field: a right for the king and the rook it
// names, or a note saying why there is none.
void readCastlingLetter(ParsedFen& fen, char letter, std::string* notes) {
    const bool upper = letter >= 'A' && letter <= 'Z';
    const int colour = upper ? White : Black;
    const char lower = upper ? char(letter - 'A' + 'a') : letter;
    std::string quoted = "' '";
    quoted[1] = letter;
    const int backRank = colour == White ? 0 : 7;
    const Square king = fen.kingSquare[colour];
    if (rankOf(king) != backRank) {
        addNote(notes, quoted + " dropped: the king is not on its first rank");
        return;
    }
    fen.castling.king[colour] = std::uint8_t(king);
    int rook = -1, wing = KingSide;
    if (lower == 'k' || lower == 'q') {
        wing = lower == 'k' ? KingSide : QueenSide;
        rook = outermostRook(fen.squares, colour, fileOf(king), wing);
        if (!chess960 && rook != makeSquare(wing == KingSide ? 7 : 0, backRank)) rook = -1;
        if (!chess960 && fileOf(king) != 4) rook = -1;
    } else if (chess960 && lower >= 'a' && lower <= 'h') {
        wing = lower - 'a' > fileOf(king) ? KingSide : QueenSide;
        if (lower - 'a' != fileOf(king)) rook = rookOnFile(fen, colour, lower - 'a');
    } else {
        addNote(notes, quoted + " not read");
        return;
    }
    const int right = rightOf(colour, wing);
    if (rook < 0) {
        addNote(notes, quoted + " dropped: its king or rook is not where it says");
    } else if ((fen.castleRights & right) && fen.castling.rook[colour][wing] != rook) {
        addNote(notes, quoted + " dropped: that wing has its rook already");
    } else {
        fen.castleRights |= right;
        fen.castling.rook[colour][wing] = std::uint8_t(rook);
    }
}

// The castling field. Classical: the letters K, Q, k, q in this order,
// each for the king and the rook on their home squares. With Fischer
// random chess on, any order and both forms: K, Q, k, q for the outermost
// rook on that wing, or the rook's file letter, upper case for White.
void readCastlingField(ParsedFen& fen, const char* field, std::size_t length, std::string* notes) {
    fen.castleRights = 0;
    fen.castling = ClassicalCastling;
    const char* end = field + length;
    if (field < end && *field == '-') field++;
    if (chess960) {
        for (; field < end; field++) readCastlingLetter(fen, *field, notes);
        return;
    }
    for (char letter : {'K', 'Q', 'k', 'q'})
        if (field < end && *field == letter) readCastlingLetter(fen, letter, notes), field++;
    if (field < end)
        addNote(notes, std::string("'").append(field, end).append("' not read (file letters need UCI_Chess960)"));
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

// The half-move clock: digits only, clamped to 255 (the record's range;
// past 100 the game is drawn whatever the number). Absent or malformed
// counts as 0, as from a fresh start.
int halfMoveClockOf(const char* field, std::size_t length) {
    int clock = 0;
    for (std::size_t i = 0; i < length; i++) {
        if (field[i] < '0' || field[i] > '9') return 0;
        clock = clock * 10 + (field[i] - '0');
        if (clock > 255) clock = 255;
    }
    return clock;
}

// X-FEN: K, Q, k, q where the rook is the outermost of its wing (always
// so in the classical array), its file letter where another rook stands
// beyond it.
std::string castlingFieldText() {
    const int rights = current->castleRights;
    if (!rights) return "-";
    std::string text;
    for (int colour : {White, Black})
        for (int wing : {KingSide, QueenSide}) {
            if (!(rights & rightOf(colour, wing))) continue;
            const CastlingWing& w = castling.wings[colour][wing];
            const bool outermost =
                outermostRook(placement.squares, colour, fileOf(w.kingFrom), wing) == w.rookFrom;
            char letter = outermost ? (wing == KingSide ? 'k' : 'q') : char('a' + fileOf(w.rookFrom));
            text += colour == White ? char(letter - 'a' + 'A') : letter;
        }
    return text;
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

bool setupFromFen(const char* text, const char** error, std::string* notes) {
    ParsedFen fen;
    const char* field;
    std::size_t length = nextField(text, field);
    if (const char* e = parsePlacement(field, length, fen)) return *error = e, false;
    if (const char* e = checkMen(fen)) return *error = e, false;

    length = nextField(text, field);
    if (length == 0) return *error = "the side to move is missing", false;
    // Lower case only, as FEN writes it and GUIs send it: the letter's case
    // means a colour everywhere else in the text, so 'W' and 'B' are
    // refused like any other word.
    if (length != 1 || (field[0] != 'w' && field[0] != 'b'))
        return *error = "the side to move is neither 'w' nor 'b'", false;
    fen.turn = field[0] == 'b' ? Black : White;

    for (Square s = 0; s < 64; s++)
        if (isKing(fen.squares[s])) fen.kingSquare[colorOf(fen.squares[s])] = s;
    std::string castlingNotes;
    length = nextField(text, field);
    readCastlingField(fen, field, length, &castlingNotes);

    length = nextField(text, field);
    fen.epSquare = epSquareOf(fen, field, length);

    length = nextField(text, field);
    fen.halfMoveClock = halfMoveClockOf(field, length);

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
    setCastlingSquares(fen.castling);
    if (notes && !castlingNotes.empty()) notes->assign("castling rights: ").append(castlingNotes);
    root.epSquare = std::uint8_t(fen.epSquare);
    // The clock comes from the text; the repetition count starts afresh,
    // since the history holds no keys before this position.
    root.halfMoveClock = std::uint8_t(fen.halfMoveClock);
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
    fen += castlingFieldText();
    fen += ' ';
    if (Square ep = current->epSquare) {
        fen += char('a' + fileOf(ep));
        fen += char('1' + rankOf(ep));
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(current->halfMoveClock) + ' ' + std::to_string(fullMoveNumber);
    return fen;
}

}  // namespace board
