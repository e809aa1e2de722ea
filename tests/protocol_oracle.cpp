#include "tests/protocol_oracle.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <cctype>

#include "board/castling.h"
#include "board/fen.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/move_stats.h"
#include "shell/command_text.h"
#include "shell/startup_tables.h"

namespace testing_support {

namespace {

const std::string StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void tablesOnce() {
    static bool built = false;
    if (built) return;
    built = true;
    shell::buildConstantTables();
    eval::afterFullEvaluation = search::updateGain;
}

// The board code reads and writes castling by the engine's Fischer random
// mode; the oracle reads the session's mode, as the engine does.
struct ModeAs {
    bool saved;
    explicit ModeAs(bool on) : saved(board::chess960) { board::chess960 = on; }
    ~ModeAs() { board::chess960 = saved; }
};

// What a "setoption" line does, read as the engine reads it: the name
// between "name" and "value", compared whole without regard to case.
struct SetoptionEffect {
    bool clear = false;    // "Clear Hash": a new game
    bool restart = false;  // "Hash" or "Threads": may restart, which is a new game too
    int chess960 = -1;     // "UCI_Chess960": 0 or 1, -1 untouched
};

SetoptionEffect setoptionEffect(const std::string& line) {
    SetoptionEffect effect;
    const shell::OptionText option = shell::splitOptionLine(line);
    const std::string name(option.name);
    const auto is = [&](const char* known) { return strcasecmp(name.c_str(), known) == 0; };
    if (is("Hash") || is("Threads")) effect.restart = true;
    if (is("Clear Hash")) effect.clear = true;
    if (is("UCI_Chess960"))
        effect.chess960 = !option.value.empty() && (option.value[0] == 't' || option.value[0] == 'T');
    return effect;
}

// Split at the single blanks of the normal form.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= line.size()) {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A "position" line the oracle reads exactly as the engine does: the start
// or a FEN of six plain fields, then plain coordinate moves.
bool cleanPosition(const std::vector<std::string>& w) {
    std::size_t i = 1;
    if (i < w.size() && w[i] == "startpos") {
        i++;
    } else if (i < w.size() && w[i] == "fen") {
        i++;
        for (int field = 0; field < 6; field++, i++)
            if (i >= w.size() || w[i] == "moves") return false;
    } else {
        return false;
    }
    if (i == w.size()) return true;
    if (w[i] != "moves") return false;
    for (i++; i < w.size(); i++)
        for (char c : w[i])
            if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// A "go" line of known tokens with plain numbers where numbers belong.
bool cleanGo(const std::vector<std::string>& w) {
    for (std::size_t i = 1; i < w.size(); i++) {
        const std::string& t = w[i];
        if (t == "infinite" || t == "ponder") continue;
        if (t == "wtime" || t == "btime" || t == "winc" || t == "binc" || t == "movestogo" || t == "movetime" ||
            t == "depth" || t == "nodes" || t == "mate") {
            if (i + 1 >= w.size()) return false;
            const std::string& n = w[++i];
            if (n.empty() || n.size() > 9) return false;
            for (std::size_t k = n[0] == '-' ? 1 : 0; k < n.size(); k++)
                if (n[k] < '0' || n[k] > '9') return false;
            continue;
        }
        return false;  // searchmoves and anything else: not judged for legality
    }
    return true;
}

const std::string AnyBoard = "*";

bool isNumber(const std::string& w) {
    std::size_t i = w[0] == '-' ? 1 : 0;
    if (i >= w.size()) return false;
    for (; i < w.size(); i++)
        if (w[i] < '0' || w[i] > '9') return false;
    return true;
}

bool isMoveText(const std::string& w) {
    if (w.size() != 4 && w.size() != 5) return false;
    if (w[0] < 'a' || w[0] > 'h' || w[2] < 'a' || w[2] > 'h') return false;
    if (w[1] < '1' || w[1] > '8' || w[3] < '1' || w[3] > '8') return false;
    return w.size() == 4 || std::strchr("qrbn", w[4]);
}

// The board a "position" line sets up, as the engine reads it: the FEN
// after "fen " (or the start), then the moves after "moves " up to the first
// one that cannot be played. Nothing when the FEN is refused.
std::optional<std::string> boardAfter(const std::string& line, bool chess960) {
    tablesOnce();
    const ModeAs mode(chess960);
    const std::size_t fenAt = line.find("fen ");
    const std::size_t movesAt = line.find("moves ");
    std::string fen = StartFen;
    if (fenAt != std::string::npos) {
        const std::size_t start = fenAt + 4;
        fen = line.substr(start, movesAt != std::string::npos && movesAt > start ? movesAt - start : std::string::npos);
    }
    const char* error = nullptr;
    if (!board::setupFromFen(fen.c_str(), &error)) return std::nullopt;
    if (movesAt != std::string::npos) {
        for (const std::string& text : words(line.substr(movesAt + 6))) {
            if (text.size() < 4) break;
            std::string moveText = text.substr(0, 4);
            if (text.size() > 4) moveText += text[4];
            if (!board::isCoordinateText(moveText.substr(0, 4).c_str())) break;
            board::Move move = board::textToMove(moveText.c_str());
            const int lastRank = board::current->turn == board::White ? 7 : 0;
            if (board::isPawn(board::placement.squares[board::moveFrom(move)]) &&
                board::rankOf(board::moveTo(move)) == lastRank && !board::isPromotion(move))
                move = board::Move((move & 0x0FFF) | board::PromotionQueen);
            eval::evaluate();
            if (!board::isLegalMove(move)) break;
            // A game of any length, as the engine plays it.
            if (board::historyTop + 1 >= board::KeyHistorySize - board::StackSize) board::keepReversibleStretch();
            board::makeMoveForTurn(move);
            board::positionStack[0] = board::positionStack[1];
            board::current = board::positionStack;
        }
    }
    return board::exportFen();
}

// A "go" that answers only when told, read token by token as the engine
// reads it: "infinite" or "ponder" whatever else is given; otherwise no
// clock, no node count, no mate to find, no depth below 63.
bool holdsItsMove(const std::vector<std::string>& w) {
    bool clock = false, untilCommand = false, nodes = false, mate = false;
    int maxDepth = 128;
    for (std::size_t i = 1; i < w.size(); i++) {
        const std::string& t = w[i];
        const std::string next = i + 1 < w.size() ? w[i + 1] : "";
        if (t == "wtime" || t == "btime" || t == "winc" || t == "binc" || t == "movestogo" || t == "movetime") {
            clock = true;
            i++;
        } else if (t == "depth") {
            long long n = std::atoll(next.c_str());
            n = n < 1 ? 1 : n > 63 ? 63 : n;
            maxDepth = int(2 * n + 2);
            i++;
        } else if (t == "nodes") {
            nodes = !next.empty() && next[0] != '-' && std::strtoull(next.c_str(), nullptr, 10) != 0;
            i++;
        } else if (t == "mate") {
            mate = std::atoll(next.c_str()) > 0;
            i++;
        } else if (t == "infinite" || t == "ponder") {
            untilCommand = true;
        }
    }
    return untilCommand || (!clock && maxDepth > 127 && !nodes && !mate);
}

}  // namespace

ProtocolOracle::ProtocolOracle() : positions{StartFen} {}

void ProtocolOracle::fault(const std::string& what) { found.push_back(what); }

void ProtocolOracle::dropHeld() {
    if (!knownIdle) return;
    std::vector<Go> kept;
    for (const Go& go : open)
        if (!go.holds || go.released) kept.push_back(go);
    open = kept;
}

void ProtocolOracle::mayBecome(const std::string& board) {
    if (std::find(positions.begin(), positions.end(), board) == positions.end()) positions.push_back(board);
}

void ProtocolOracle::newBoard(const std::string& board) {
    dropHeld();
    if (open.empty() && !epdMayRun) {
        positions = {board};
        return;
    }
    // Ignored by a running search, or taken after a held move was dropped.
    mayBecome(board);
    for (Go& go : open) go.droppable = go.droppable || go.holds;
}

void ProtocolOracle::sent(const std::string& raw) {
    events.push_back("> " + raw);
    // The engine reads a C string (a zero byte ends the line) in normal
    // form: blanks and tabs in runs of any length read as one blank.
    std::string line = raw.substr(0, raw.find('\0'));
    line.push_back(0);
    shell::normalizeCommand(line.data());
    line.resize(std::strlen(line.c_str()));
    const std::vector<std::string> w = words(line);
    // Commands are told apart as the engine tells them: some by the whole
    // line, some by their first word.
    const auto prefix = [&](const char* word) { return shell::isCommand(line, word); };
    std::string command = line;
    if (prefix("position")) command = "position";
    else if (prefix("setoption")) command = "setoption";
    else if (prefix("go")) command = "go";
    else if (prefix("bench")) command = "bench";
    const SetoptionEffect option = command == "setoption" ? setoptionEffect(line) : SetoptionEffect{};
    if (option.chess960 >= 0) chess960 = option.chess960 == 1;
    if (command == "isready") {
        readyOwed++;
    } else if (command == "epd") {
        // The test runs for a while and ignores searches meanwhile, and
        // reports stay off after it until a new game: what comes next owes
        // nothing until a reset is sent once the engine is known to be idle.
        reportsMaybeOff = true;
        newBoard(AnyBoard);
        knownIdle = false;
        epdMayRun = true;
    } else if (command == "position") {
        if (!cleanPosition(w)) {
            newBoard(AnyBoard);
        } else if (const auto board = boardAfter(line, chess960)) {
            newBoard(*board);
        }
    } else if (command == "ucinewgame" || option.clear || option.restart || command == "uci") {
        if (command != "setoption" || option.clear)
            if (open.empty() && knownIdle) reportsMaybeOff = false;
        // A reset: the start position, now or once a held move is printed.
        mayBecome(StartFen);
        if (open.empty() && command != "setoption") positions = {StartFen};
    } else if (command == "bench") {
        newBoard(StartFen);
    } else if (command == "d") {
        displaysOwed.push_back(gosSent);
    } else if (command == "go" && line.rfind("go perft ", 0) != 0) {
        dropHeld();
        gosSent++;
        knownIdle = false;
        Go go;
        go.line = line;
        go.positions = positions;
        go.holds = holdsItsMove(w);
        go.certain = open.empty();
        // What the oracle cannot read exactly it does not hold against the engine.
        if (!cleanGo(w) || w[0] != "go") {
            go.positions = {AnyBoard};
            go.droppable = true;
        }
        if (reportsMaybeOff) go.droppable = true;
        for (Go& earlier : open) earlier.droppable = earlier.droppable || earlier.holds;
        open.push_back(go);
    } else if (command == "quit") {
        // The engine ends without answering.
        for (Go& go : open) go.droppable = true;
    } else if (command == "stop") {
        for (Go& go : open) go.released = true;
    } else if (command == "ponderhit") {
        for (Go& go : open) go.released = true;
    }
}

// While one search surely runs, its lines are played from the position it
// searches: every move of a pv must be legal in turn. (A line still coming
// after a new board was sent shows that the search was running, so the
// board was ignored: the go's own positions are the ones to play from.)
void ProtocolOracle::checkPv(const std::string& line) {
    if (open.size() != 1 || !open[0].certain) return;
    const std::size_t at = line.find(" pv ");
    if (at == std::string::npos) return;
    const std::vector<std::string> moves = words(line.substr(at + 4));
    tablesOnce();
    const ModeAs mode(chess960);
    bool drawn = false;
    for (const std::string& fen : open[0].positions) {
        if (fen == AnyBoard) return;
        const char* error = nullptr;
        if (!board::setupFromFen(fen.c_str(), &error)) continue;
        bool legal = true, pastDraw = false;
        for (std::size_t i = 0; i < moves.size(); i++) {
            // The game is drawn once fifty moves pass without a capture or
            // a pawn move: a line goes on from there only at its root.
            if (i > 0 && board::current->halfMoveClock >= 100) pastDraw = true;
            eval::evaluate();
            const board::Move move = board::textToMove(moves[i].c_str());
            if (!isMoveText(moves[i]) || !board::isLegalMove(move)) {
                legal = false;
                break;
            }
            board::makeMoveForTurn(move);
            board::positionStack[0] = board::positionStack[1];
            board::current = board::positionStack;
        }
        if (legal && !pastDraw) return;
        drawn = drawn || legal;
    }
    fault((drawn ? "pv past the fifty-move rule for '" : "illegal pv for '") + open[0].line + "': " + line);
}

void ProtocolOracle::checkLegal(const Go& go, const std::string& move, const std::string& line) {
    tablesOnce();
    const ModeAs mode(chess960);
    for (const std::string& fen : go.positions) {
        if (fen == AnyBoard) return;
        const char* error = nullptr;
        if (!board::setupFromFen(fen.c_str(), &error)) continue;
        eval::evaluate();
        board::Move moves[board::MaxLegalMoves];
        const int n = board::legalMovesForTurn(moves);
        if (move == "0000" && n == 0) return;
        if (move != "0000" && isMoveText(move) && board::isLegalMove(board::textToMove(move.c_str()))) return;
    }
    fault("illegal bestmove for '" + go.line + "': " + line);
}

bool ProtocolOracle::wellFormedBestmove(const std::string& line) const {
    const std::vector<std::string> w = words(line);
    if (w.size() == 2) return w[1] == "0000" || isMoveText(w[1]);
    return w.size() == 4 && isMoveText(w[1]) && w[2] == "ponder" && isMoveText(w[3]);
}

bool ProtocolOracle::wellFormedInfo(const std::string& line) const {
    const std::vector<std::string> w = words(line);
    for (std::size_t i = 1; i < w.size(); i++) {
        const std::string& t = w[i];
        if (t == "string") return true;
        if (t == "pv") {
            if (i + 1 >= w.size()) return false;
            for (std::size_t j = i + 1; j < w.size(); j++)
                if (!isMoveText(w[j])) return false;
            return true;
        }
        if (t == "currmove") {
            if (++i >= w.size() || !isMoveText(w[i])) return false;
            continue;
        }
        if (t == "score") {
            if (i + 2 >= w.size() || (w[i + 1] != "cp" && w[i + 1] != "mate") || !isNumber(w[i + 2])) return false;
            i += 2;
            if (i + 1 < w.size() && (w[i + 1] == "lowerbound" || w[i + 1] == "upperbound")) i++;
            // "UCI_ShowWDL": the win, draw and loss chances of that score.
            if (i + 1 < w.size() && w[i + 1] == "wdl") {
                if (i + 4 >= w.size()) return false;
                for (std::size_t k = i + 2; k <= i + 4; k++)
                    if (w[k][0] == '-' || !isNumber(w[k])) return false;
                i += 4;
            }
            continue;
        }
        if (t == "depth" || t == "seldepth" || t == "nodes" || t == "nps" || t == "time" || t == "hashfull" ||
            t == "multipv" || t == "currmovenumber" || t == "tbhits") {
            if (++i >= w.size() || !isNumber(w[i])) return false;
            continue;
        }
        return false;
    }
    return w.size() > 1;
}

void ProtocolOracle::received(const std::string& line) {
    events.push_back("< " + line);
    if (line == "readyok") {
        if (readyOwed == 0)
            fault("readyok nothing asked for");
        else
            readyOwed--;
        return;
    }
    if (line.rfind("info", 0) == 0 && (line.size() == 4 || line[4] == ' ')) {
        if (!wellFormedInfo(line))
            fault("malformed: " + line);
        else
            checkPv(line);
        return;
    }
    if (line.rfind("Fen: ", 0) == 0 && !displaysOwed.empty()) {
        epdMayRun = false;
        knownIdle = displaysOwed.front() == gosSent;
        displaysOwed.erase(displaysOwed.begin());
        return;
    }
    if (line.rfind("bestmove", 0) != 0) return;
    if (!wellFormedBestmove(line)) fault("malformed: " + line);
    // The earliest go that may answer now; the ones before it were dropped.
    std::size_t k = 0;
    for (; k < open.size(); k++) {
        const Go& go = open[k];
        if (!go.holds || go.released) break;
        if (!go.droppable) {
            fault("bestmove before stop or ponderhit for '" + go.line + "': " + line);
            break;
        }
    }
    if (open.empty()) {
        fault("bestmove nothing asked for: " + line);
        return;
    }
    if (k == open.size()) {
        fault("bestmove nothing asked for (every search holds its move): " + line);
        return;
    }
    const std::vector<std::string> w = words(line);
    if (w.size() >= 2) {
        // A go that was not surely taken may have been ignored, so the
        // answer may be a later one's: judged against all they may search.
        Go judged = open[k];
        for (std::size_t j = k + 1; j < open.size(); j++)
            if (!open[j].certain)
                judged.positions.insert(judged.positions.end(), open[j].positions.begin(), open[j].positions.end());
        checkLegal(judged, w[1], line);
    }
    open.erase(open.begin(), open.begin() + std::ptrdiff_t(k) + 1);
}

void ProtocolOracle::finish() {
    if (readyOwed > 0) fault(std::to_string(readyOwed) + " isready without readyok");
    for (const Go& go : open)
        if (go.certain && !go.droppable && (!go.holds || go.released))
            fault("no bestmove for '" + go.line + "'");
}

}  // namespace testing_support
