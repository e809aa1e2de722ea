// Syzygy tables through the binary: the root moves and scores they decide,
// what "d" says of a position, how the path is read, when a change of it
// takes effect, child processes, damaged files, and a bench that never
// probes.
//
// Every expected outcome, distance and move list here was taken from the
// tables' own prober (Debian's fathom, over tests/data/syzygy), not from
// the engine: a move list is every move that keeps the position's best
// outcome, checked one by one by probing the position after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tablebases/tablebases.h"
#include "tests/engine_session.h"
#include "tests/test_support.h"

using testing_support::EngineSession;
using testing_support::moveOf;
namespace fs = std::filesystem;

namespace {

const std::string Tables = std::string(ZORV_TEST_DATA) + "/syzygy";
// What joins the folders of a path for the engine under test: ':', or the
// Windows engine's ';' (a ':' follows a drive letter there).
const std::string Sep = std::getenv("ZORV_TEST_PATH_SEPARATOR") ? std::getenv("ZORV_TEST_PATH_SEPARATOR") : ":";

// What the tables make of the root, as the engine must score it.
enum class Value { Win, Draw, Loss };

struct RootCase {
    const char* fen;
    bool rule50;  // "Syzygy50MoveRule"
    Value value;
    const char* keeps;  // the moves that keep the best outcome; "" where any move does (a loss)
};

// Wins and draws with a move that throws them away, where there is one.
const RootCase RootCases[] = {
    // KQvK: four queen moves give the queen away.
    {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", true, Value::Win,
     "a1a2 b1c1 b1d1 b1e1 b1f1 b1g1 b1h1 b1a2 b1b2 b1e4 b1b5 b1f5 b1b6 b1g6 b1b7 b1h7 b1b8"},
    {"8/8/8/8/8/2k5/8/KQ6 b - - 0 1", true, Value::Loss, ""},
    {"kq6/8/2K5/8/8/8/8/8 b - - 0 1", true, Value::Win,
     "a8a7 b8b1 b8b2 b8h2 b8b3 b8g3 b8b4 b8f4 b8e5 b8a7 b8b7 b8c8 b8d8 b8e8 b8f8 b8g8 b8h8"},
    {"8/8/8/8/8/2K5/8/kq6 w - - 0 1", true, Value::Loss, ""},
    // KQvK with a clock of 90: mate comes too late, a blessed loss, and the
    // one king move that lets it come in time loses.
    {"8/8/8/8/8/2k5/8/KQ6 b - - 90 1", true, Value::Draw, "c3c4 c3d4"},
    // With a clock of 89 one queen move still mates on the 100th ply, the
    // last the rule allows: a win, not a draw.
    {"8/8/8/8/8/2k5/8/KQ6 w - - 89 1", true, Value::Win, "b1e4"},
    // KRvK: every move wins; the rook hanging is a draw only by taking it.
    {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", true, Value::Win,
     "e1d1 e1f1 e1d2 e1e2 e1f2 a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8"},
    {"8/8/8/8/8/5k2/8/4K2R b - - 0 1", true, Value::Loss, ""},
    {"8/8/8/8/8/8/1k6/1R5K b - - 0 1", true, Value::Draw, "b2b1"},
    {"8/1k6/8/8/8/8/6K1/7r w - - 0 1", true, Value::Draw, "g2h1"},
    // KPvK: only the opposition wins; drawn with the king in front.
    {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", true, Value::Win, "e6d6 e6f6"},
    {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", true, Value::Loss, ""},
    {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", true, Value::Draw, "e1d1 e1f1"},
    {"8/8/8/8/8/4k3/4P3/4K3 b - - 0 1", true, Value::Draw, "e3d4 e3e4 e3f4"},
    // KvKP: one king move catches the pawn.
    {"8/8/8/8/8/8/p7/2K4k w - - 0 1", true, Value::Draw, "c1b2"},
    // KQvKR.
    {"8/8/8/2rk4/8/8/8/K3Q3 w - - 0 1", true, Value::Win,
     "a1b1 a1a2 a1b2 e1d1 e1f1 e1g1 e1h1 e1d2 e1e2 e1f2 e1e3 e1g3 e1b4 e1h4 e1e7 e1e8"},
    {"8/8/8/2rk4/8/8/8/K3Q3 b - - 0 1", true, Value::Loss, ""},
    {"8/8/8/8/3k4/8/8/KQ5r w - - 0 1", true, Value::Win, "b1h1"},
    {"8/8/8/8/3k4/8/8/KQ5r b - - 0 1", true, Value::Draw, "h1b1"},
    {"8/8/8/3k4/8/8/1q6/R3K3 w - - 0 1", true, Value::Loss, ""},
    // KRvKP: one check wins; Black to move promotes to a queen or a rook.
    {"8/8/8/8/8/2k5/1p6/3K3R w - - 0 1", true, Value::Win, "h1h3"},
    {"8/8/8/8/8/2k5/1p6/3K3R b - - 0 1", true, Value::Win, "b2b1q b2b1r"},
    // KBNvK: the bishop check gives it away. With a clock of 40 two more
    // moves win too late; with 60 the win is cursed.
    {"8/8/8/3k4/8/8/8/KBN5 w - - 0 1", true, Value::Win,
     "a1a2 a1b2 b1a2 b1c2 b1d3 b1f5 b1g6 b1h7 c1a2 c1e2 c1b3 c1d3"},
    {"8/8/8/3k4/8/8/8/KBN5 w - - 40 1", true, Value::Win,
     "a1a2 a1b2 b1a2 b1c2 b1d3 b1g6 b1h7 c1e2 c1b3 c1d3"},
    {"8/8/8/3k4/8/8/8/KBN5 w - - 60 1", true, Value::Draw,
     "a1a2 a1b2 b1a2 b1c2 b1d3 b1f5 b1g6 b1h7 c1a2 c1e2 c1b3 c1d3"},
    // KBvK: nothing to win or lose.
    {"8/8/8/4k3/8/8/8/KB6 w - - 0 1", true, Value::Draw,
     "a1a2 a1b2 b1a2 b1c2 b1d3 b1e4 b1f5 b1g6 b1h7"},
    {"8/8/8/4k3/8/8/8/KB6 b - - 0 1", true, Value::Draw, "e5d4 e5f4 e5d5 e5d6 e5e6 e5f6"},
    // KBBvKN: a cursed win (four bishop moves throw it away) and a blessed
    // loss (only the knight's move to d5 keeps it): a draw under the
    // fifty-move rule, a win or a loss without it.
    {"2B5/8/8/6n1/8/4k3/K7/4B3 w - - 0 1", true, Value::Draw,
     "a2a1 a2b1 a2b2 a2a3 a2b3 e1c3 e1g3 e1b4 e1h4 e1a5 c8g4 c8f5 c8a6 c8b7 c8d7"},
    {"2B5/8/8/6n1/8/4k3/K7/4B3 w - - 0 1", false, Value::Win,
     "a2a1 a2b1 a2b2 a2a3 a2b3 e1c3 e1g3 e1b4 e1h4 e1a5 c8g4 c8f5 c8a6 c8b7 c8d7"},
    {"8/2n2B2/3B4/K7/4k3/8/8/8 b - - 0 1", true, Value::Draw, "c7d5"},
    {"8/2n2B2/3B4/K7/4k3/8/8/8 b - - 0 1", false, Value::Loss, ""},
};

// The number after " word " in line, -1 when there is none.
long long numberAfter(const std::string& line, const std::string& word) {
    const std::size_t at = line.find(" " + word + " ");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + word.size() + 2);
}

bool hasScore(const std::string& line) { return line.find(" score ") != std::string::npos; }

// Whether the line's score is what the tables' value shows as: a mate the
// search proved may stand for a win or a loss, never for a draw.
bool scoreShows(const std::string& line, Value value) {
    std::istringstream words(line.substr(line.find(" score ") + 7));
    std::string kind;
    long long n = 0;
    words >> kind >> n;
    switch (value) {
        case Value::Win:
            return (kind == "cp" && n == 28999) || (kind == "mate" && n > 0);
        case Value::Draw:
            return kind == "cp" && n == 0;
        case Value::Loss:
            return (kind == "cp" && n == -28999) || (kind == "mate" && n < 0);
    }
    return false;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool contains(const std::string& list, const std::string& move) {
    for (const std::string& m : words(list))
        if (m == move) return true;
    return false;
}

struct Search {
    std::string move;                // of the bestmove line
    std::vector<std::string> lines;  // everything the go printed
    std::string last;                // its final line
};

Search goOn(EngineSession& engine, const std::string& fen, const std::string& go = "go depth 8") {
    engine.send("position fen " + fen);
    const std::size_t mark = engine.lines().size();
    engine.send(go);
    Search s;
    s.move = moveOf(engine.waitFor("bestmove", 60000));
    for (std::size_t i = mark; i < engine.lines().size(); i++) {
        s.lines.push_back(engine.lines()[i]);
        if (testing_support::isFinalLine(engine.lines()[i])) s.last = engine.lines()[i];
    }
    return s;
}

// Every line that counts nodes counts table hits too, before the line's
// moves, never fewer than the line before.
void expectHitsOnEveryLine(const Search& s) {
    long long before = 0;
    for (const std::string& line : s.lines) {
        if (line.find(" nodes ") == std::string::npos) continue;
        const long long hits = numberAfter(line, "tbhits");
        EXPECT_GE(hits, 0) << "no tbhits: " << line;
        const std::size_t pv = line.find(" pv ");
        if (pv != std::string::npos) {
            EXPECT_LT(line.find(" tbhits "), pv) << line;
        }
        EXPECT_GE(hits, before) << "the count went back: " << line;
        before = hits;
    }
}

void expectNoHitsField(const Search& s) {
    for (const std::string& line : s.lines)
        EXPECT_EQ(line.find("tbhits"), std::string::npos) << line;
}

// The move is one the tables keep, every score is their value, and the
// tables were used.
void expectTablesDecide(const Search& s, const RootCase& c) {
    SCOPED_TRACE(std::string(c.fen) + (c.rule50 ? "" : " (fifty-move rule off)"));
    ASSERT_FALSE(s.move.empty());
    if (c.keeps[0]) {
        EXPECT_TRUE(contains(c.keeps, s.move))
            << "played " << s.move << ", the tables keep " << c.keeps;
    }
    ASSERT_FALSE(s.last.empty());
    int scored = 0;
    for (const std::string& line : s.lines) {
        if (!hasScore(line)) continue;
        scored++;
        EXPECT_TRUE(scoreShows(line, c.value)) << line;
    }
    EXPECT_GE(scored, 1);
    expectHitsOnEveryLine(s);
    EXPECT_GE(numberAfter(s.last, "tbhits"), 1) << s.last;
}

const RootCase& caseOf(const char* fen) {
    for (const RootCase& c : RootCases)
        if (std::string(c.fen) == fen) return c;
    ADD_FAILURE() << "no case for " << fen;
    return RootCases[0];
}

// Sets the path and returns the info strings it was answered with.
std::vector<std::string> setPath(EngineSession& engine, const std::string& path) {
    const std::size_t mark = engine.lines().size();
    engine.send("setoption name SyzygyPath value " + path);
    testing_support::settle(engine);
    std::vector<std::string> said;
    for (std::size_t i = mark; i < engine.lines().size(); i++)
        if (engine.lines()[i].rfind("info string", 0) == 0) said.push_back(engine.lines()[i]);
    return said;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += "\n  " + l;
    return text;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// What "d" prints about the tables ("" for nothing), after its other lines.
std::string displayedTables(EngineSession& engine, const std::string& fen) {
    engine.send("position fen " + fen);
    const std::size_t mark = engine.lines().size();
    engine.send("d");
    testing_support::settle(engine);
    std::string found;
    bool fenSeen = false;
    for (std::size_t i = mark; i < engine.lines().size(); i++) {
        const std::string& line = engine.lines()[i];
        fenSeen = fenSeen || line.rfind("Fen:", 0) == 0;
        if (line.rfind("Tablebases:", 0) != 0) continue;
        EXPECT_TRUE(fenSeen) << "before the board's own lines: " << line;
        EXPECT_TRUE(found.empty()) << "twice: " << line;
        found = line;
    }
    EXPECT_TRUE(fenSeen) << fen << ": no board shown";
    return found;
}

// A folder of its own under the system's temporary folder, gone with it.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path.empty(); attempt++) {
            const fs::path tried = fs::temp_directory_path() / ("zorv-tables-" + std::to_string(random()));
            std::error_code error;
            if (fs::create_directory(tried, error)) path = tried.string();
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string sub(const std::string& name) const {
        fs::create_directories(path + "/" + name);
        return path + "/" + name;
    }
    std::string path;
};

// Copies the named tables (both kinds of each) into folder, writable.
void copyTables(const std::string& folder, const std::vector<std::string>& materials) {
    for (const std::string& m : materials)
        for (const char* kind : {".rtbw", ".rtbz"}) {
            const std::string to = folder + "/" + m + kind;
            fs::copy_file(Tables + "/" + m + kind, to, fs::copy_options::overwrite_existing);
            fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
        }
}

// Every material of three and four men.
std::vector<std::string> smallMaterials() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(Tables)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".rtbw" && name.size() <= 10)
            out.push_back(name.substr(0, name.size() - 5));
    }
    return out;
}

std::vector<unsigned char> readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Bytes from byte 64 on replaced by a fixed pseudo-random run: the size and
// the magic stay, so the file passes every check of its shape.
void scramble(const std::string& file, std::uint64_t seed) {
    std::vector<unsigned char> bytes = readFile(file);
    std::uint64_t x = seed;
    for (std::size_t i = 64; i < bytes.size(); i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = static_cast<unsigned char>(x >> 24);
    }
    writeFile(file, bytes);
}

void cutTo(const std::string& file, std::uintmax_t size) { fs::resize_file(file, size); }

// For a message where the engine stopped answering: how it ended.
std::string endOf(EngineSession& engine) {
    const int code = engine.finish(10000);
    return "the engine is gone, exit code " + std::to_string(code) + "; transcript:\n" +
           testing_support::transcriptTail(engine.protocol());
}

// Searches, and shows, KQvKR and KRvKP (which promotes into it), then
// endings that never reach it, twice over: a fault the first time must not
// change the second.
void searchBesideADamagedTable(const std::string& folder) {
    const char* const damaged[] = {
        "8/8/8/2rk4/8/8/8/K3Q3 w - - 0 1", "8/8/8/2rk4/8/8/8/K3Q3 b - - 0 1",
        "8/8/8/8/3k4/8/8/KQ5r w - - 0 1", "8/8/8/8/8/2k5/1p6/3K3R w - - 0 1",
        "8/8/8/8/8/2k5/1p6/3K3R b - - 0 1"};
    const char* const others[] = {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1",
                                  "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1",
                                  "8/8/8/8/8/8/p7/2K4k w - - 0 1", "8/8/8/3k4/8/8/8/KBN5 w - - 0 1",
                                  "8/8/8/8/8/8/1k6/1R5K b - - 0 1"};
    EngineSession engine;
    const std::vector<std::string> said = setPath(engine, folder);
    // Either the damage passes unseen when the tables load, or the file
    // that broke the opening of the tables is named and left out (its DTZ
    // table with a WDL table): no other table goes with it.
    const bool unseen = has(said, "info string Syzygy tables: 35 WDL and 35 DTZ, up to 4 men");
    const bool wdlOut = has(said, "info string Syzygy tables: 34 WDL and 34 DTZ, up to 4 men");
    const bool dtzOut = has(said, "info string Syzygy tables: 35 WDL and 34 DTZ, up to 4 men");
    EXPECT_TRUE(unseen || wdlOut || dtzOut) << joined(said);
    if (wdlOut || dtzOut) {
        const std::string named = "table left out (damaged): " + folder + "/KQvKR." + (wdlOut ? "rtbw" : "rtbz");
        bool told = false;
        for (const std::string& line : said) told = told || line.find(named) != std::string::npos;
        EXPECT_TRUE(told) << joined(said);
    }
    for (int round = 0; round < 2; round++) {
        for (const bool own : {true, false}) {
            for (const char* fen : own ? std::span<const char* const>(damaged)
                                       : std::span<const char* const>(others)) {
                engine.send("ucinewgame");
                const Search s = goOn(engine, fen);
                ASSERT_FALSE(s.move.empty()) << fen << ": " << endOf(engine);
                if (own) {
                    EXPECT_TRUE(testing_support::isLegalAfter(fen, {}, s.move))
                        << fen << ": " << s.move;
                } else {
                    expectTablesDecide(s, caseOf(fen));
                }
                engine.send("d");
                ASSERT_FALSE(engine.waitFor("Fen:", 30000).empty()) << fen << ": " << endOf(engine);
            }
        }
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0) << "transcript:\n"
                                  << testing_support::transcriptTail(engine.protocol());
    EXPECT_TRUE(engine.protocol().faults().empty());
}

}  // namespace

class UciTablebases : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tb::available()) GTEST_SKIP() << "built without the Syzygy prober";
    }
};

TEST_F(UciTablebases, RootMovesAndScoresFollowTheTables) {
    // Each outcome for each side to move: the move played keeps the best
    // outcome, and every score shown is the tables' value.
    EngineSession engine;
    ASSERT_TRUE(
        has(setPath(engine, Tables), "info string Syzygy tables: 36 WDL and 36 DTZ, up to 5 men"));
    for (const RootCase& c : RootCases) {
        engine.send(std::string("setoption name Syzygy50MoveRule value ") +
                    (c.rule50 ? "true" : "false"));
        engine.send("ucinewgame");
        expectTablesDecide(goOn(engine, c.fen), c);
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}

TEST_F(UciTablebases, RootInTheTablesWithASmallNodeCount) {
    // A search stopped by its node count after a few nodes still plays a
    // move the tables keep and shows their value.
    EngineSession engine;
    setPath(engine, Tables);
    for (const char* fen : {"8/8/8/8/8/2k5/1p6/3K3R w - - 0 1", "8/8/8/8/3k4/8/8/KQ5r b - - 0 1",
                            "8/8/8/8/8/8/p7/2K4k w - - 0 1", "8/8/8/8/8/2k5/8/KQ6 w - - 0 1"}) {
        engine.send("ucinewgame");
        expectTablesDecide(goOn(engine, fen, "go nodes 300"), caseOf(fen));
    }
}

TEST_F(UciTablebases, DisplayTellsTheTablesValue) {
    struct Case {
        const char* fen;
        const char* shown;  // "" for no line
    } cases[] = {
        {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "Tablebases: WDL win, DTZ 11"},
        {"8/8/8/8/8/2k5/8/KQ6 b - - 0 1", "Tablebases: WDL loss, DTZ -14"},
        {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", "Tablebases: WDL draw, DTZ 0"},
        {"8/8/8/8/8/2k5/1p6/3K3R w - - 0 1", "Tablebases: WDL win, DTZ 5"},
        {"8/8/8/8/8/2k5/1p6/3K3R b - - 0 1", "Tablebases: WDL win, DTZ 1"},
        {"8/8/8/2rk4/8/8/8/K3Q3 w - - 0 1", "Tablebases: WDL win, DTZ 55"},
        {"8/8/8/3k4/8/8/1q6/R3K3 w - - 0 1", "Tablebases: WDL loss, DTZ -30"},
        {"2B5/8/8/6n1/8/4k3/K7/4B3 w - - 0 1", "Tablebases: WDL cursed win, DTZ 119"},
        {"8/2n2B2/3B4/K7/4k3/8/8/8 b - - 0 1", "Tablebases: WDL blessed loss, DTZ -114"},
        // The clock counts: the same distances, past the rule or not.
        {"8/8/8/3k4/8/8/8/KBN5 w - - 0 1", "Tablebases: WDL win, DTZ 58"},
        {"8/8/8/3k4/8/8/8/KBN5 w - - 40 1", "Tablebases: WDL win, DTZ 58"},
        {"8/8/8/3k4/8/8/8/KBN5 w - - 60 1", "Tablebases: WDL cursed win, DTZ 58"},
        {"8/8/8/8/8/2k5/8/KQ6 b - - 90 1", "Tablebases: WDL blessed loss, DTZ -14"},
        {"8/8/8/8/8/2k5/8/KQ6 w - - 89 1", "Tablebases: WDL win, DTZ 11"},
        // Out of the tables: a castling right, five men of a material the
        // folder lacks, six men, the start.
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", ""},
        {"4k3/8/8/8/8/8/r7/RR2K3 w - - 0 1", ""},
        {"4k3/8/8/8/8/8/rn6/RR2K3 w - - 0 1", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
    };
    EngineSession engine;
    // No tables, no line.
    EXPECT_EQ(displayedTables(engine, cases[0].fen), "");
    setPath(engine, Tables);
    for (const Case& c : cases) EXPECT_EQ(displayedTables(engine, c.fen), c.shown) << c.fen;
    // Nor once they are off again.
    setPath(engine, "<empty>");
    EXPECT_EQ(displayedTables(engine, cases[0].fen), "");
}

TEST_F(UciTablebases, PathOfSeveralFolders) {
    TempFolder temp;
    ASSERT_FALSE(temp.path.empty());
    const std::string empty = temp.sub("empty");
    // KQvKR in one folder, the endings its captures lead to in another.
    const std::string first = temp.sub("first"), second = temp.sub("second");
    copyTables(first, {"KQvKR"});
    copyTables(second, {"KQvK", "KRvK"});

    EngineSession engine;
    const std::string all = "info string Syzygy tables: 36 WDL and 36 DTZ, up to 5 men";
    EXPECT_TRUE(has(setPath(engine, Tables + Sep + empty), all));
    expectTablesDecide(goOn(engine, "8/8/8/8/8/2k5/1p6/3K3R w - - 0 1"),
                       caseOf("8/8/8/8/8/2k5/1p6/3K3R w - - 0 1"));
    // The same folder twice holds each table once.
    EXPECT_TRUE(has(setPath(engine, Tables + Sep + Tables), all));
    EXPECT_TRUE(has(setPath(engine, empty), "info string no Syzygy tables found in " + empty));

    for (const std::string& path : {first + Sep + second, second + Sep + first}) {
        SCOPED_TRACE(path);
        const std::vector<std::string> said = setPath(engine, path);
        EXPECT_TRUE(has(said, "info string Syzygy tables: 3 WDL and 3 DTZ, up to 4 men"))
            << joined(said);
        for (const char* fen : {"8/8/8/8/3k4/8/8/KQ5r w - - 0 1", "8/8/8/2rk4/8/8/8/K3Q3 w - - 0 1",
                                "8/8/8/8/3k4/8/8/KQ5r b - - 0 1"}) {
            engine.send("ucinewgame");
            expectTablesDecide(goOn(engine, fen), caseOf(fen));
        }
        EXPECT_EQ(displayedTables(engine, "8/8/8/8/3k4/8/8/KQ5r w - - 0 1"),
                  "Tablebases: WDL win, DTZ 1");
        // KRvKP is in neither folder.
        EXPECT_EQ(displayedTables(engine, "8/8/8/8/8/2k5/1p6/3K3R w - - 0 1"), "");
    }
}

TEST_F(UciTablebases, BadAndEmptyPaths) {
    const char* const fen = "8/8/8/8/8/2k5/1p6/3K3R w - - 0 1";
    EngineSession engine;
    // A folder that is not there, alone and before a good one.
    struct Case {
        std::string path;
        std::vector<std::string> said;  // in this order, nothing else
        bool loaded;
    } cases[] = {
        {"/nonexistent/x",
         {"info string Syzygy path: no such folder: /nonexistent/x",
          "info string no Syzygy tables found in /nonexistent/x"},
         false},
        {Tables, {"info string Syzygy tables: 36 WDL and 36 DTZ, up to 5 men"}, true},
        {"/nonexistent/x" + Sep + Tables,
         {"info string Syzygy path: no such folder: /nonexistent/x",
          "info string Syzygy tables: 36 WDL and 36 DTZ, up to 5 men"},
         true},
        {"", {"info string Syzygy tables off: no path"}, false},
        {Tables, {"info string Syzygy tables: 36 WDL and 36 DTZ, up to 5 men"}, true},
        {"<empty>", {"info string Syzygy tables off: no path"}, false},
        // Off while already off.
        {"<empty>", {"info string Syzygy tables off: no path"}, false},
        // A file where a folder belongs.
        {Tables + "/KQvK.rtbw", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SyzygyPath " + c.path);
        const std::vector<std::string> said = setPath(engine, c.path);
        if (!c.said.empty()) {
            EXPECT_EQ(said, c.said) << joined(said);
        } else {
            // The problem, in the engine's words, naming the path; then nothing found.
            ASSERT_EQ(said.size(), 2u) << joined(said);
            EXPECT_EQ(said[0].rfind("info string Syzygy path: ", 0), 0u) << said[0];
            EXPECT_NE(said[0].find(c.path), std::string::npos) << said[0];
            EXPECT_EQ(said[1], "info string no Syzygy tables found in " + c.path);
        }
        engine.send("ucinewgame");
        const Search s = goOn(engine, fen);
        EXPECT_TRUE(testing_support::isLegalAfter(fen, {}, s.move)) << s.move;
        if (c.loaded) {
            expectTablesDecide(s, caseOf(fen));
        } else {
            expectNoHitsField(s);
        }
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
}

TEST_F(UciTablebases, PathChangeWaitsForTheHeldAnswer) {
    // Sent while an open-ended search runs, the change is told, and used,
    // only after "stop" has had its answer.
    const char* const fen = "8/8/8/8/8/2k5/1p6/3K3R w - - 0 1";
    struct Case {
        const char* go;
        bool loadedBefore;
        const char* path;  // "" for Tables
        const char* told;
    } cases[] = {
        {"go infinite", false, "", "info string Syzygy tables: 36 WDL and 36 DTZ, up to 5 men"},
        {"go ponder", true, "<empty>", "info string Syzygy tables off: no path"},
        {"go infinite", true, "<empty>", "info string Syzygy tables off: no path"},
        {"go ponder", false, "", "info string Syzygy tables: 36 WDL and 36 DTZ, up to 5 men"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.go) + (c.loadedBefore ? ", tables loaded" : ", no tables"));
        EngineSession engine;
        if (c.loadedBefore) setPath(engine, Tables);
        // Pondering searches the position after the move it expects.
        engine.send(std::string("position fen ") + fen +
                    (std::string(c.go) == "go ponder" ? " moves d1e2 c3c2" : ""));
        const std::size_t mark = engine.lines().size();
        engine.send(c.go);
        ASSERT_FALSE(engine.waitFor("info depth 2", 30000).empty());
        engine.send(std::string("setoption name SyzygyPath value ") +
                    (c.path[0] ? c.path : Tables.c_str()));
        testing_support::settle(engine);
        EXPECT_EQ(testing_support::countLines(engine, "info string Syzygy", mark), 0)
            << "told before the answer:" << joined(engine.lines());
        EXPECT_EQ(testing_support::countLines(engine, "bestmove", mark), 0);
        engine.send("stop");
        ASSERT_FALSE(engine.waitFor("bestmove", 30000).empty());
        testing_support::settle(engine);
        // The line of the answer itself: what came after it in the same read
        // is after the answer too.
        std::size_t answered = mark;
        while (engine.lines()[answered].rfind("bestmove", 0) != 0) answered++;
        std::vector<std::string> said;
        for (std::size_t i = mark; i < engine.lines().size(); i++) {
            const std::string& line = engine.lines()[i];
            if (line.rfind("info string Syzygy", 0) != 0) continue;
            said.push_back(line);
            EXPECT_GT(i, answered) << line;
        }
        EXPECT_EQ(said, std::vector<std::string>{c.told});
        // Until the answer the old tables (or none) count.
        for (std::size_t i = mark; i < answered; i++) {
            const std::string& line = engine.lines()[i];
            if (line.find(" nodes ") == std::string::npos) continue;
            EXPECT_EQ(line.find(" tbhits ") != std::string::npos, c.loadedBefore) << line;
        }

        // The next search has the new tables, or none.
        engine.send("ucinewgame");
        const Search s = goOn(engine, fen);
        if (c.path[0]) {
            expectNoHitsField(s);
        } else {
            expectTablesDecide(s, caseOf(fen));
        }
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
    }
}

TEST_F(UciTablebases, ChildProcessesUseTheSameTables) {
    // With four processes the moves stay among those the tables keep, and
    // a new path reaches the children as it reaches the parent.
    const char* const fens[] = {"8/8/8/8/8/2k5/1p6/3K3R w - - 0 1",
                                "8/8/8/8/3k4/8/8/KQ5r w - - 0 1", "8/8/8/8/8/8/p7/2K4k w - - 0 1",
                                "2B5/8/8/6n1/8/4k3/K7/4B3 w - - 0 1",
                                "8/8/8/2rk4/8/8/8/K3Q3 w - - 0 1"};
    for (const int threads : {1, 4}) {
        SCOPED_TRACE("Threads " + std::to_string(threads));
        EngineSession engine({}, "", threads);
        for (const char* path : {"tables", "<empty>", "tables"}) {
            const bool on = std::string(path) == "tables";
            setPath(engine, on ? Tables : path);
            for (const char* fen : fens) {
                engine.send("ucinewgame");
                const Search s = goOn(engine, fen);
                if (on) {
                    expectTablesDecide(s, caseOf(fen));
                } else {
                    expectNoHitsField(s);
                }
            }
        }
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
    }
}

TEST_F(UciTablebases, DamagedTableHarmsOnlyItsMaterial) {
    // A KQvKR file that passes the checks of its shape but holds garbage,
    // or is cut short at a size of the right form. Its material is searched
    // as the engine can; every other keeps its tables, and nothing crashes.
    struct Case {
        const char* file;
        std::uint64_t seed;   // scrambled from byte 64 on with this seed
        std::uintmax_t size;  // or cut to this size (0: not cut)
    } cases[] = {
        {"KQvKR.rtbw", 0x9E3779B97F4A7C15u, 0}, {"KQvKR.rtbw", 0x2545F4914F6CDD1Du, 0},
        {"KQvKR.rtbw", 0, 16 * 64 + 16},        {"KQvKR.rtbw", 0, 64 + 16},
        {"KQvKR.rtbz", 0x9E3779B97F4A7C15u, 0}, {"KQvKR.rtbz", 0, 16 * 64 + 16},
    };
    const std::vector<std::string> materials = smallMaterials();
    ASSERT_EQ(materials.size(), 35u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.size ? " cut to " + std::to_string(c.size)
                                                   : " scrambled, seed " + std::to_string(c.seed)));
        TempFolder temp;
        ASSERT_FALSE(temp.path.empty());
        copyTables(temp.path, materials);
        const std::string file = temp.path + "/" + c.file;
        if (c.size) {
            cutTo(file, c.size);
        } else {
            scramble(file, c.seed);
        }
        searchBesideADamagedTable(temp.path);
    }
}

TEST_F(UciTablebases, ARelativePathWithADamagedTableKeepsTheOthers) {
    // The tables left beside a damaged one are loaded through links, which
    // must lead to them from wherever the links are, not only from the
    // engine's working folder.
    TempFolder temp;
    ASSERT_FALSE(temp.path.empty());
    fs::create_directory(temp.path + "/tables");
    copyTables(temp.path + "/tables", smallMaterials());
    scramble(temp.path + "/tables/KQvKR.rtbw", 7);
    EngineSession engine({}, temp.path);
    const std::vector<std::string> said = setPath(engine, "tables");
    EXPECT_TRUE(has(said, "info string Syzygy path: table left out (damaged): tables/KQvKR.rtbw; "
                          "table refused (no WDL table of its material): tables/KQvKR.rtbz"))
        << joined(said);
    EXPECT_TRUE(has(said, "info string Syzygy tables: 34 WDL and 34 DTZ, up to 4 men")) << joined(said);
    for (const char* fen : {"8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "8/8/8/8/8/2k5/1p6/3K3R w - - 0 1"}) {
        engine.send("ucinewgame");
        expectTablesDecide(goOn(engine, fen), caseOf(fen));
    }
}

TEST_F(UciTablebases, FilesTheProberWillNotUseAreNamedAndNotCounted) {
    // A KQvKR file of a size the format never has, or that does not start
    // with its kind's bytes, or one of the two files missing. Every file the
    // prober would not use is named (a DTZ file is used only beside its WDL
    // file), the counts are of the files that probe, and the prober's own
    // complaints never reach the interface. Where only the WDL file is left,
    // the root's score and "d" are the WDL's for either side to move.
    enum class Damage { CutShort, WrongFirstByte, Missing };
    enum class Left { Nothing, WdlOnly };  // what of KQvKR probes
    struct Case {
        const char* file;
        Damage damage;
        const char* refusal;  // of the damaged file; "" when nothing is said of it
        Left left;
    } cases[] = {
        {"KQvKR.rtbw", Damage::CutShort, "table refused (unreadable or cut short)", Left::Nothing},
        {"KQvKR.rtbz", Damage::CutShort, "table refused (unreadable or cut short)", Left::WdlOnly},
        {"KQvKR.rtbw", Damage::WrongFirstByte, "table refused (not a table of its kind: wrong first bytes)",
         Left::Nothing},
        {"KQvKR.rtbz", Damage::WrongFirstByte, "table refused (not a table of its kind: wrong first bytes)",
         Left::WdlOnly},
        {"KQvKR.rtbw", Damage::Missing, "", Left::Nothing},
        {"KQvKR.rtbz", Damage::Missing, "", Left::WdlOnly},
    };
    struct Root {
        const char* fen;
        Value value;
        const char* shown;  // by "d" with the WDL file alone
    } const roots[] = {
        {"8/8/8/2rk4/8/8/8/K3Q3 w - - 0 1", Value::Win, "Tablebases: WDL win"},
        {"8/8/8/2rk4/8/8/8/K3Q3 b - - 0 1", Value::Loss, "Tablebases: WDL loss"},
        {"8/8/8/3k4/8/8/1q6/R3K3 w - - 0 1", Value::Loss, "Tablebases: WDL loss"},
        {"8/8/8/8/3k4/8/8/KQ5r b - - 0 1", Value::Draw, "Tablebases: WDL draw"},
    };
    for (const Case& c : cases) {
        const bool wdl = std::string(c.file).ends_with(".rtbw");
        SCOPED_TRACE(std::string(c.file) + (c.damage == Damage::CutShort         ? " cut short"
                                            : c.damage == Damage::WrongFirstByte ? " with a wrong first byte"
                                                                                 : " missing"));
        TempFolder temp;
        ASSERT_FALSE(temp.path.empty());
        copyTables(temp.path, smallMaterials());
        const std::string file = temp.path + "/" + c.file;
        if (c.damage == Damage::CutShort) {
            cutTo(file, 1000);
        } else if (c.damage == Damage::WrongFirstByte) {
            std::vector<unsigned char> bytes = readFile(file);
            bytes[0] ^= 0xFF;
            writeFile(file, bytes);
        } else {
            fs::remove(file);
        }

        EngineSession engine;
        std::vector<std::string> expected;
        std::string problems;
        if (c.refusal[0]) problems = std::string(c.refusal) + ": " + file;
        if (wdl) {
            problems += std::string(problems.empty() ? "" : "; ") +
                        "table refused (no WDL table of its material): " + temp.path + "/KQvKR.rtbz";
        }
        expected.push_back("info string Syzygy path: " + problems);
        expected.push_back(std::string("info string Syzygy tables: ") +
                           (wdl ? "34 WDL and 34 DTZ" : "35 WDL and 34 DTZ") + ", up to 4 men");
        if (!c.refusal[0] && !wdl) expected.erase(expected.begin());
        EXPECT_EQ(setPath(engine, temp.path), expected);

        // Every other material keeps its tables.
        for (const char* fen : {"8/8/8/8/8/2k5/1p6/3K3R w - - 0 1", "8/8/8/8/8/2k5/8/KQ6 w - - 0 1"}) {
            engine.send("ucinewgame");
            expectTablesDecide(goOn(engine, fen), caseOf(fen));
        }
        for (const Root& r : roots) {
            SCOPED_TRACE(r.fen);
            engine.send("ucinewgame");
            const Search s = goOn(engine, r.fen);
            EXPECT_TRUE(testing_support::isLegalAfter(r.fen, {}, s.move)) << s.move;
            if (c.left == Left::WdlOnly) {
                ASSERT_FALSE(s.last.empty());
                EXPECT_TRUE(scoreShows(s.last, r.value)) << s.last;
                EXPECT_EQ(displayedTables(engine, r.fen), r.shown);
            } else {
                EXPECT_EQ(displayedTables(engine, r.fen), "");
            }
        }
        engine.send("setoption name SyzygyPath value <empty>");
        testing_support::settle(engine);
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
        // Nothing the prober wrote of its own reached the interface, even
        // at the end.
        for (const std::string& line : engine.lines())
            EXPECT_EQ(line.find("tablebase file"), std::string::npos) << line;
    }
}

TEST_F(UciTablebases, NoPathNoHitsAndBenchNeverProbes) {
    const char* const fen = "8/8/8/8/8/2k5/1p6/3K3R w - - 0 1";
    long long nodes[2] = {-1, -1};
    for (const bool withTables : {false, true}) {
        SCOPED_TRACE(withTables ? "tables loaded" : "no path");
        EngineSession engine;
        if (withTables) setPath(engine, Tables);
        if (!withTables) {
            expectNoHitsField(goOn(engine, fen));
            EXPECT_EQ(displayedTables(engine, fen), "");
        }
        engine.send("bench 6");
        const std::string line = engine.waitFor("Nodes searched:", 300000);
        ASSERT_FALSE(line.empty());
        nodes[withTables] = std::atoll(line.c_str() + 15);
        // After the bench the search probes again.
        engine.send("ucinewgame");
        const Search s = goOn(engine, fen);
        if (withTables) {
            expectTablesDecide(s, caseOf(fen));
        } else {
            expectNoHitsField(s);
        }
        engine.send("quit");
        EXPECT_EQ(engine.finish(), 0);
    }
    EXPECT_GT(nodes[0], 0);
    EXPECT_EQ(nodes[0], nodes[1]);
}

TEST_F(UciTablebases, ProbeLimitBelowTheRootLeavesItToTheSearch) {
    // A limit of 0 probes nothing: hits stay 0 and no score is the tables'.
    const char* const fen = "8/8/8/8/8/2k5/1p6/3K3R w - - 0 1";
    EngineSession engine;
    setPath(engine, Tables);
    engine.send("setoption name SyzygyProbeLimit value 0");
    const Search s = goOn(engine, fen);
    ASSERT_FALSE(s.last.empty());
    EXPECT_EQ(numberAfter(s.last, "tbhits"), 0) << s.last;
    for (const std::string& line : s.lines) {
        if (!hasScore(line)) continue;
        EXPECT_FALSE(scoreShows(line, Value::Win)) << line;
        EXPECT_FALSE(scoreShows(line, Value::Loss)) << line;
    }
    // The limit back: the tables decide again.
    engine.send("setoption name SyzygyProbeLimit value 7");
    engine.send("ucinewgame");
    expectTablesDecide(goOn(engine, fen), caseOf(fen));
}
