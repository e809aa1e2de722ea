#include "tests/engine_session.h"

#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// How long after its due time an answer may still come on a busy machine
// of two processors running other tests meanwhile; ZORV_TEST_GRACE_MS sets
// another (the harness's own tests, a quick look at a build that hangs).
#if defined(__SANITIZE_ADDRESS__)
constexpr int DefaultGraceMs = 20000;
#else
constexpr int DefaultGraceMs = 10000;
#endif

int graceMs() {
    const char* text = std::getenv("ZORV_TEST_GRACE_MS");
    return text && *text ? std::atoi(text) : DefaultGraceMs;
}
// What any wait may take once the engine of the test has hung.
constexpr int AfterHangMs = 1000;

// The test whose engine hung: its later waits, in any session, are short.
const testing::TestInfo* hungTest = nullptr;

bool thisTestHung() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test && test == hungTest;
}

// The number after word in a "go" line, or -1.
long long goValue(const std::vector<std::string>& words, const char* word) {
    for (std::size_t i = 0; i + 1 < words.size(); i++)
        if (words[i] == word) return std::atoll(words[i + 1].c_str());
    return -1;
}

bool hasWord(const std::vector<std::string>& words, const char* word) {
    for (const std::string& w : words)
        if (w == word) return true;
    return false;
}

}  // namespace

EngineSession::EngineSession(const std::vector<std::string>& args, const std::string& cwd, int threads) {
    int toEngine[2], fromEngine[2];
    if (pipe(toEngine) != 0 || pipe(fromEngine) != 0) return;
    signal(SIGPIPE, SIG_IGN);
    pid = fork();
    if (pid == 0) {
        dup2(toEngine[0], 0);
        dup2(fromEngine[1], 1);
        close(toEngine[1]);
        close(fromEngine[0]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        // ZORV_TEST_ENGINE runs the sessions against another build, such as
        // a copy with a fault put in by hand.
        const char* binary = std::getenv("ZORV_TEST_ENGINE");
        if (!binary || !*binary) binary = ZORV_ENGINE_BINARY;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary, argv.data());
        _exit(127);
    }
    startedPid = pid;
    // Arguments may make the engine run a command of its own first.
    dueTimesKnown = args.empty();
    close(toEngine[0]);
    close(fromEngine[1]);
    in = toEngine[1];
    out = fromEngine[0];
    if (args.empty() && threads > 0) send("setoption name Threads value " + std::to_string(threads));
}

EngineSession::~EngineSession() {
    if (checkProtocol && !oracle.faults().empty()) {
        std::string faults;
        for (const std::string& f : oracle.faults()) faults += "  " + f + "\n";
        ADD_FAILURE() << "the engine broke the protocol:\n" << faults << "transcript:\n" << transcriptTail(oracle);
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
        int status;
        // Zero means the process is still running, so it is killed and then reaped, which leaves
        // no zombie behind. After a successful finish pid is -1 and this is skipped.
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
}

void EngineSession::send(const std::string& line) {
    // What has come back already goes into the transcript first.
    while (readSome(0)) {
    }
    oracle.sent(line);
    noteSent(line);
    const std::string text = line + "\n";
    if (in >= 0 && write(in, text.data(), text.size()) < 0) {
        // The engine is gone; the test sees it in the output.
    }
}

void EngineSession::noteSent(const std::string& line) {
    std::vector<std::string> words;
    {
        std::istringstream text(line);
        for (std::string word; text >> word;) words.push_back(word);
    }
    if (words.empty()) return;
    const std::string& command = words[0];
    // Every "isready" in order, whoever sent it: their answers come in that order.
    if (command == "isready") readyFromProbe.push_back(false);
    if (!dueTimesKnown) return;
    const Clock::time_point now = Clock::now();
    if (command == "bench" || command == "perft" || command == "epd" || (command == "go" && hasWord(words, "perft"))) {
        // The engine reads nothing until it is done, and nobody knows when;
        // a bench or a count says when it is done.
        dueTimesKnown = false;
        jobEndsAtCount = command != "epd";
        bestmoveDue.reset();
        readyDue.reset();
        exitDue.reset();
    } else if (command == "go") {
        // A "go" while an answer is owed may be ignored: the answer that
        // comes is the earlier search's, due whenever that one's was.
        const bool owedBefore = goOwed;
        goOwed = true;
        bestmoveDue.reset();
        goHolds = hasWord(words, "infinite") || hasWord(words, "ponder");
        const long long clock = std::max(goValue(words, "wtime"), goValue(words, "btime"));
        const long long increment = std::max(std::max(goValue(words, "winc"), goValue(words, "binc")), 0LL);
        goClockMs = clock >= 0 ? int(clock + increment) : -1;
        long long limit = goClockMs;
        const long long moveTime = goValue(words, "movetime");
        if (moveTime >= 0 && (limit < 0 || moveTime < limit)) limit = moveTime;
        if (!owedBefore && !goHolds && limit >= 0) bestmoveDue = now + std::chrono::milliseconds(limit);
    } else if (command == "stop") {
        if (goOwed) bestmoveDue = now;
    } else if (command == "ponderhit") {
        if (goOwed && goHolds && goClockMs >= 0) bestmoveDue = now + std::chrono::milliseconds(goClockMs);
        goHolds = false;
    } else if (command == "isready") {
        if (!readyDue) readyDue = now;
        readyOwed++;
    } else if (command == "quit") {
        exitDue = now;
    }
}

void EngineSession::noteReceived(const std::string& line) {
    if (jobEndsAtCount && line.rfind("Nodes searched", 0) == 0) {
        // What was sent meanwhile is read from now on.
        jobEndsAtCount = false;
        dueTimesKnown = true;
        lastHeard = Clock::now();
        return;
    }
    if (line.rfind("bestmove", 0) == 0) {
        goOwed = false;
        goHolds = false;
        bestmoveDue.reset();
    } else if (line == "readyok" && readyOwed > 0) {
        // A later "isready" is due from when it was sent, which is no
        // earlier than now was for this one: now is a safe start for it.
        if (--readyOwed > 0 && dueTimesKnown)
            readyDue = Clock::now();
        else
            readyDue.reset();
    }
}

EngineSession::TimePoint EngineSession::deadlineFor(const std::string& prefix, int timeoutMs) const {
    const Clock::time_point now = Clock::now();
    Clock::time_point deadline = now + std::chrono::milliseconds(timeoutMs);
    if (hung || thisTestHung()) deadline = std::min(deadline, now + std::chrono::milliseconds(AfterHangMs));
    std::optional<TimePoint> due;
    if (prefix.empty())
        due = exitDue;
    else if (prefix.rfind("bestmove", 0) == 0)
        due = bestmoveDue;
    else if (prefix.rfind("readyok", 0) == 0)
        due = readyDue;
    if (due) deadline = std::min(deadline, std::max(*due + std::chrono::milliseconds(graceMs()), now));
    return deadline;
}

void EngineSession::noteHang() {
    hung = true;
    hungTest = testing::UnitTest::GetInstance()->current_test_info();
}

void EngineSession::closeInput() {
    if (in >= 0) close(in);
    in = -1;
}

bool EngineSession::readSome(int timeoutMs) {
    pollfd fd{out, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(out, buffer, sizeof buffer);
    if (n <= 0) {
        outputEnded = true;
        return false;
    }
    partial.append(buffer, std::size_t(n));
    lastHeard = Clock::now();
    for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
        const std::string line = partial.substr(0, end);
        partial.erase(0, end + 1);
        oracle.received(line);
        // The answer to the session's own "isready" is not the test's.
        if (line == "readyok" && !readyFromProbe.empty() && readyFromProbe.front()) {
            readyFromProbe.pop_front();
            probeSentAt.reset();
            continue;
        }
        if (line == "readyok" && !readyFromProbe.empty()) readyFromProbe.pop_front();
        output.push_back(line);
        noteReceived(line);
    }
    return true;
}

bool EngineSession::probeLiveness(const std::string& prefix) {
    if (prefix.rfind("bestmove", 0) != 0 || !goOwed || goHolds || !dueTimesKnown || in < 0 || hung) return true;
    const Clock::time_point now = Clock::now();
    const auto grace = std::chrono::milliseconds(graceMs());
    if (probeSentAt) return now < *probeSentAt + grace;
    if (now < lastHeard + grace) return true;
    // Silent for long in a search that ends by itself: one that runs reads
    // its input and answers "isready" at once (and nothing else changes
    // during a search); one that hangs does not.
    oracle.sent("isready");
    readyFromProbe.push_back(true);
    probeSentAt = now;
    const std::string text = "isready\n";
    if (write(in, text.data(), text.size()) < 0) {
        // The engine is gone; the wait sees it.
    }
    return true;
}

std::string EngineSession::waitFor(const std::string& prefix, int timeoutMs) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point asked = start + std::chrono::milliseconds(timeoutMs);
    const Clock::time_point deadline = deadlineFor(prefix, timeoutMs);
    const bool hungBefore = hung || thisTestHung();
    for (;;) {
        for (; scanned < output.size(); scanned++)
            if (output[scanned].rfind(prefix, 0) == 0) return output[scanned++];
        // What has come already is read even once the time is up; the
        // wait looks every second whether the engine still answers.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (readSome(std::clamp(int(left.count()), 0, 1000))) continue;
        const bool alive = outputEnded || probeLiveness(prefix);
        if (alive && !outputEnded && Clock::now() < deadline) continue;
        // A long wait is for something that must come, and so is one cut
        // short at its due time: a hang fails with what the session had
        // said so far (once: later waits of a hung engine only say what).
        const bool due = deadline < asked && !hungBefore && !outputEnded;
        if (!alive) {
            ADD_FAILURE() << "no line starting '" << prefix << "', and a search that ends by itself did not answer"
                          << " isready within " << graceMs() << " ms; transcript:\n" << transcriptTail(oracle);
            noteHang();
        } else if (timeoutMs >= 10000 || due) {
            const long long waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            ADD_FAILURE() << "no line starting '" << prefix << "' within " << waited << " ms"
                          << (due ? " (" + std::to_string(graceMs()) + " ms after it was due)" : "")
                          << (hungBefore ? "; the engine hangs" : "; transcript:\n" + transcriptTail(oracle));
            noteHang();
        }
        return "";
    }
}

int EngineSession::finish(int timeoutMs) {
    const Clock::time_point deadline = deadlineFor("", timeoutMs);
    while (Clock::now() < deadline) {
        if (readSome(50)) continue;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            while (readSome(0)) {
            }
            pid = -1;
            oracle.finish();
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    noteHang();
    return -1;
}

// From "bestmove e2e4 ponder e7e5" start is 9 and end is 13, which gives "e2e4". Without a second
// space the rest of the line is the move.
std::string moveOf(const std::string& bestmoveLine) {
    const std::size_t start = bestmoveLine.find(' ') + 1;
    const std::size_t end = bestmoveLine.find(' ', start);
    return bestmoveLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int countLines(const EngineSession& session, const std::string& prefix, std::size_t from) {
    int n = 0;
    for (std::size_t i = from; i < session.lines().size(); i++) n += session.lines()[i].rfind(prefix, 0) == 0;
    return n;
}

void settle(EngineSession& session) {
    session.send("isready");
    ASSERT_EQ(session.waitFor("readyok", 20000), "readyok");
}

bool waitUntilEnded(EngineSession& session) {
    for (int attempt = 0; attempt < 300; attempt++) {
        session.send("d");
        // The short timeout stays below the limit at which waitFor reports a failure, so an
        // unanswered try just leads to the next one.
        if (!session.waitFor("Fen:", 100).empty()) return true;
    }
    return false;
}

std::vector<int> childrenOf(int pid) {
    std::vector<int> pids;
    // The main thread's id equals the process id, so this reads the children listed for that
    // thread. A file that cannot be opened gives an empty list.
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (int child; children >> child;) pids.push_back(child);
    return pids;
}

char processState(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // "pid (name) S ...": the name may hold spaces and parentheses.
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

bool processEnded(int pid) {
    const char state = processState(pid);
    // A killed process keeps its /proc entry as a zombie, state Z, until its parent reaps it, so a
    // missing entry alone would be too strict a test.
    return state == 0 || state == 'Z' || state == 'X';
}

void killAndWait(int pid) {
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 1000 && !processEnded(pid); i++) usleep(1000);
}

int sharedIdOf(int enginePid) {
    for (int pid : childrenOf(enginePid)) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::vector<std::string> words;
        // Arguments in cmdline are separated by null bytes, not spaces, so each one is read up to
        // the next null.
        for (std::string word; std::getline(file, word, '\0');) words.push_back(word);
        if (words.size() >= 4 && words[1] == "child") return std::atoi(words[2].c_str());
    }
    return 0;
}

int allowedProcessors() {
    cpu_set_t own;
    // Pid 0 means the caller; if the query fails, one processor is assumed.
    return sched_getaffinity(0, sizeof own, &own) == 0 ? CPU_COUNT(&own) : 1;
}

std::string transcriptTail(const ProtocolOracle& oracle, std::size_t lines) {
    const auto& events = oracle.transcript();
    std::string text;
    // The comparison comes first because the sizes are unsigned: 50 events with 40 lines start at
    // index 10, while 12 events start at 0 instead of wrapping around.
    for (std::size_t i = events.size() > lines ? events.size() - lines : 0; i < events.size(); i++)
        text += "  " + events[i] + "\n";
    return text;
}

bool isFinalLine(const std::string& line) {
    if (line.rfind("info depth ", 0) != 0) return false;
    // "info depth " is 11 characters long, so at starts on the depth's first digit. For "info
    // depth 12 nodes 345" it stops at 13, where " nodes " must follow directly; a line with
    // another field after the depth is refused.
    std::size_t at = 11;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') at++;
    return at > 11 && line.compare(at, 7, " nodes ") == 0;
}

std::string fieldOf(const std::string& line, const std::string& word) {
    const std::size_t at = line.find(" " + word + " ");
    if (at == std::string::npos) return "";
    const std::size_t start = at + word.size() + 2;
    const std::size_t end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string scoreOf(const std::string& line) {
    const std::string kind = fieldOf(line, "score");
    return kind.empty() ? "" : kind + " " + fieldOf(line, kind);
}

long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

long long nodesIn(const std::string& line) {
    const std::size_t at = line.find(" nodes ");
    return at == std::string::npos ? 0 : std::atoll(line.c_str() + at + 7);
}

std::string lastFinalLine(const EngineSession& session) {
    std::string last;
    for (const std::string& line : session.lines())
        if (isFinalLine(line)) last = line;
    return last;
}

int finalLineCount(const EngineSession& session) {
    int n = 0;
    for (const std::string& line : session.lines()) n += isFinalLine(line);
    return n;
}

}  // namespace testing_support
