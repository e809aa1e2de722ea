// The engine binary as a GUI talks to it: a line at a time, waiting for
// the engine's answers before sending the next command.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tests/protocol_oracle.h"

namespace testing_support {

class EngineSession {
public:
    // Starts the engine binary (extra arguments after it) in directory cwd.
    // A session of commands sets "Threads" first, to threads (1 unless the
    // test is about processes; 0 leaves the engine's default), so that it
    // takes the same way on every machine.
    explicit EngineSession(const std::vector<std::string>& args = {}, const std::string& cwd = "", int threads = 1);
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    void send(const std::string& line);
    // Closes the engine's standard input.
    void closeInput();

    // Every line read so far.
    const std::vector<std::string>& lines() const { return output; }
    // Reads until a line starting with prefix arrives (returns it), the
    // output ends or timeoutMs passes (returns ""). An answer that is due
    // at a time the session knows is waited for until a few seconds after
    // that time at most, whatever timeoutMs says: a "bestmove" after
    // "stop", or at the end of a "go movetime" or a "go" on the clock; a
    // "readyok" after "isready". Once a wait for something that must come
    // has failed, the engine is taken to hang: later waits of the same test
    // are short, so that a hang fails the test within seconds, not minutes.
    std::string waitFor(const std::string& prefix, int timeoutMs = 60000);
    int processId() const { return startedPid; }

    // Reads everything up to the end of the output; returns the exit code,
    // or -1 when the engine did not end in time (after "quit" it is due at
    // once, as above). The protocol oracle then also checks what is still
    // owed (a bestmove for every go that must answer, a readyok for every
    // isready).
    int finish(int timeoutMs = 60000);

    // The oracle's judgement so far; the session fails the test with the
    // transcript when it ends with any fault.
    const ProtocolOracle& protocol() const { return oracle; }
    // For a session that breaks the engine on purpose (a killed parent).
    void skipProtocolCheck() { checkProtocol = false; }

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    bool readSome(int timeoutMs);
    // What the line sent makes due, and when; what the line read answers.
    void noteSent(const std::string& line);
    void noteReceived(const std::string& line);
    // The end of a wait of timeoutMs for a line starting with prefix (for
    // the end of the engine: "").
    TimePoint deadlineFor(const std::string& prefix, int timeoutMs) const;
    // A wait for something that must come has failed.
    void noteHang();
    // While the session waits for the answer of a search that ends by
    // itself and hears nothing for a while, it asks "isready" of its own
    // (its "readyok" is not among lines()); false when that went unanswered.
    bool probeLiveness(const std::string& prefix);

    // When the answers the session waits for are due; none while unknown.
    std::optional<TimePoint> bestmoveDue, readyDue, exitDue;
    // A "go" on the clock or in ponder mode: the longest it may think.
    int goClockMs = -1;
    bool goHolds = false;
    bool goOwed = false;  // a "go" sent and no "bestmove" since
    int readyOwed = 0;    // "isready" sent and not yet answered
    // A command that keeps the engine from reading input for a while (bench,
    // perft, epd) was sent: nothing is known to be due any more.
    bool dueTimesKnown = true;
    bool jobEndsAtCount = false;  // ... until a "Nodes searched" line comes
    bool hung = false;
    bool outputEnded = false;
    // Who sent each unanswered "isready": true for the session's own.
    std::deque<bool> readyFromProbe;
    std::optional<TimePoint> probeSentAt;
    TimePoint lastHeard = std::chrono::steady_clock::now();

    int pid = -1;
    int startedPid = -1;
    int in = -1, out = -1;
    std::string partial;
    std::vector<std::string> output;
    std::size_t scanned = 0;
    ProtocolOracle oracle;
    bool checkProtocol = true;
};

// The move of a "bestmove" line.
std::string moveOf(const std::string& bestmoveLine);
// Lines of the session from index from on that start with prefix.
int countLines(const EngineSession& session, const std::string& prefix, std::size_t from = 0);
// Every command sent so far has been handled: isready answered.
void settle(EngineSession& session);
// The running search has ended ("d" is ignored while one runs and answered
// after); false when it did not within about 30 s.
bool waitUntilEnded(EngineSession& session);
// The child processes of pid, and the processors this process may run on.
std::vector<int> childrenOf(int pid);
// The state letter of a process in /proc (R, S, T, Z, ...); 0 when it is gone.
char processState(int pid);
// Gone, or only waiting to be reaped.
bool processEnded(int pid);
// SIGKILL, then a wait (a bounded one) until the process has ended.
void killAndWait(int pid);

// The id in the names of an engine's shared objects, as its children's
// command lines give it ("<name> child <id> <index>"); 0 without children.
int sharedIdOf(int enginePid);
int allowedProcessors();

// The last lines of a session's transcript, for failure messages.
std::string transcriptTail(const ProtocolOracle& oracle, std::size_t lines = 40);

// The line a search's answer starts with: "info depth <d> nodes <n> score ...".
bool isFinalLine(const std::string& line);
// The word after " <word> " in a line, "" when there is none (for "pv" the
// first move of the line).
std::string fieldOf(const std::string& line, const std::string& word);
// The score of a line as printed: "cp 12", "mate -3"; "" without one.
std::string scoreOf(const std::string& line);
// Milliseconds since start, on the steady clock.
long long msSince(std::chrono::steady_clock::time_point start);
// The number after " nodes " in a line, 0 when there is none.
long long nodesIn(const std::string& line);
// The last answer line of the session so far, "" when there is none.
std::string lastFinalLine(const EngineSession& session);
int finalLineCount(const EngineSession& session);

}  // namespace testing_support
