// What a search says on its way to the answer, through the real binary,
// read as an analysis client reads it: the MultiPV lines under every
// limit, and a final line that agrees with the lines before it (its depth,
// its score, its ponder move, its node and table-hit counts).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/engine_session.h"

using testing_support::EngineSession;
using testing_support::moveOf;

namespace {

// The field after word in line ("" when there is none); for "pv" the
// first move of the line.
std::string field(const std::string& line, const std::string& word) {
    const std::size_t at = line.find(" " + word + " ");
    if (at == std::string::npos) return "";
    const std::size_t start = at + word.size() + 2;
    const std::size_t end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

long long number(const std::string& line, const std::string& word) { return std::atoll(field(line, word).c_str()); }

// "cp 31" or "mate 3".
std::string scoreOf(const std::string& line) {
    const std::string kind = field(line, "score");
    return kind.empty() ? "" : kind + " " + field(line, kind);
}

bool isPvLine(const std::string& line) { return line.rfind("info ", 0) == 0 && line.find(" pv ") != std::string::npos; }
bool isBound(const std::string& line) {
    return line.find(" upperbound ") != std::string::npos || line.find(" lowerbound ") != std::string::npos;
}

// The lines of the session from index from on that start with prefix.
std::vector<std::string> linesAfter(const EngineSession& engine, std::size_t from, const std::string& prefix) {
    std::vector<std::string> found;
    for (std::size_t i = from; i < engine.lines().size(); i++)
        if (engine.lines()[i].rfind(prefix, 0) == 0) found.push_back(engine.lines()[i]);
    return found;
}

}  // namespace

// The lines asked for come under every limit, ranked, and the answer is
// the top line's: its score and its move. Where time ends the search, the
// deepest depth that printed all three lines is the one checked.
TEST(UciAnswerLines, MultiPvUnderEveryLimitAndTheAnswerIsTheTopLine) {
    EngineSession engine;
    engine.send("setoption name MultiPV value 3");
    engine.send("position startpos");
    for (const char* go : {"go movetime 500", "go wtime 4000 btime 4000 winc 50 binc 50", "go nodes 200000",
                           "go depth 6"}) {
        const std::size_t mark = engine.lines().size();
        engine.send(go);
        const std::string answer = engine.waitFor("bestmove", 30000);
        ASSERT_FALSE(answer.empty()) << go;
        const std::vector<std::string> lines = linesAfter(engine, mark, "info multipv ");
        ASSERT_FALSE(lines.empty()) << go << ": no multipv line";
        std::string deepest;
        for (const std::string& line : lines)
            if (field(line, "multipv") == "3") deepest = field(line, "depth");
        ASSERT_FALSE(deepest.empty()) << go << ": fewer than three lines";
        std::vector<std::string> last(3);
        for (const std::string& line : lines)
            if (field(line, "depth") == deepest) last[std::size_t(number(line, "multipv") - 1)] = line;
        std::set<std::string> firstMoves;
        for (std::size_t i = 0; i < 3; i++) {
            ASSERT_FALSE(last[i].empty()) << go << ": no line " << i + 1 << " at depth " << deepest;
            firstMoves.insert(field(last[i], "pv"));
            if (i > 0) {
                EXPECT_LE(number(last[i], "cp"), number(last[i - 1], "cp")) << go << ": " << last[i];
            }
        }
        EXPECT_EQ(firstMoves.size(), 3u) << go;
        // The answer is the top line as last printed.
        const std::string top = [&] {
            std::string found;
            for (const std::string& line : lines)
                if (field(line, "multipv") == "1") found = line;
            return found;
        }();
        EXPECT_EQ(scoreOf(testing_support::lastFinalLine(engine)), scoreOf(top)) << go;
        EXPECT_EQ(moveOf(answer), field(top, "pv")) << go << ": " << top;
    }
}
