// A judge of whole UCI sessions: it reads what was sent to the engine and
// what came back, in the order the driver saw them, and says where the
// engine broke the protocol. Every "go" gets exactly one "bestmove", legal
// in the position that "go" searched; an infinite or ponder search answers
// only after "stop" or "ponderhit"; no "bestmove" comes that nothing asked
// for; every "isready" gets its "readyok"; every "info" and "bestmove" line
// is well formed.
//
// What the driver cannot see is allowed for, never guessed: a "position" or
// "go" sent while an answer is outstanding may meet a search still running
// (ignored) or one that holds its move (it drops that move), so either
// outcome passes, and a move is judged against every position its "go" may
// have searched. What the engine does tell is used: "d" is answered only
// when no search runs, so after its "Fen:" line a held move is known to be
// held, and the next new board or search drops it for certain.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class ProtocolOracle {
public:
    ProtocolOracle();

    void sent(const std::string& line);
    void received(const std::string& line);
    // The session is over and every search that ends by itself has ended:
    // what is still owed.
    void finish();

    const std::vector<std::string>& faults() const { return found; }
    // The whole transcript, "> " before what was sent, "< " before what came back.
    const std::vector<std::string>& transcript() const { return events; }

private:
    struct Go {
        std::string line;
        std::vector<std::string> positions;  // what it may have searched
        bool holds = false;        // answers only after "stop" or "ponderhit"
        bool released = false;     // "stop" or "ponderhit" sent since
        bool droppable = false;    // a new board or search sent since: its answer may never come
        bool certain = false;      // sent with no answer outstanding: the engine surely took it
    };

    void fault(const std::string& what);
    void checkLegal(const Go& go, const std::string& move, const std::string& line);
    void checkPv(const std::string& line);
    bool wellFormedInfo(const std::string& line) const;
    bool wellFormedBestmove(const std::string& line) const;
    // A board that may now be the engine's, or surely is when no answer is owed.
    void newBoard(const std::string& board);
    void mayBecome(const std::string& board);
    // A new board or search while no search runs: held moves are gone.
    void dropHeld();

    std::vector<std::string> positions;  // what the board may be now
    std::vector<Go> open;
    int readyOwed = 0;
    int gosSent = 0;
    std::vector<int> displaysOwed;  // gosSent when each unanswered "d" was sent
    bool knownIdle = false;         // no search runs: a "d" was answered, no go since
    bool reportsMaybeOff = false;   // an "epd" ran, and no new game since
    // An "epd" may still run: it ignores the boards sent meanwhile, until a
    // "d" is answered (it is ignored during the test too).
    bool epdMayRun = false;
    bool chess960 = false;          // the session set "UCI_Chess960"
    std::vector<std::string> events;
    std::vector<std::string> found;
};

}  // namespace testing_support
