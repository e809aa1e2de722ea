// Pawn structure and pawn hash: hand-computed entries for small
// positions, the colour-flip property over the games corpus, and the two
// population-count builds against each other.
#include "eval/pawn_structure.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/bitboard.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/packed_score.h"
#include "platform/cpu.h"
#include "tests/games_corpus.h"
#include "tests/test_support.h"

using board::Bitboard;
using board::PopCount;
using board::Square;
using eval::PawnEntry;

namespace {

PawnEntry entryOf(const std::string& fen, PopCount p = PopCount::Portable) {
    testing_support::setPosition(fen);
    PawnEntry entry{};
    if (p == PopCount::Portable)
        eval::computePawnEntry<PopCount::Portable>(entry);
    else
        eval::computePawnEntry<PopCount::Hardware>(entry);
    return entry;
}

// Mirrors the ranks and exchanges the colours: the placement upside down
// with the letter cases swapped, the other side to move, the castling
// letters swapped, the en-passant square on the mirrored rank.
std::string flipFen(const std::string& fen) {
    std::string fields[6];
    int n = 0;
    for (std::size_t i = 0; i < fen.size() && n < 6;) {
        std::size_t j = fen.find(' ', i);
        if (j == std::string::npos) j = fen.size();
        fields[n++] = fen.substr(i, j - i);
        i = j + 1;
    }
    auto swapCase = [](std::string s) {
        for (char& c : s)
            c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c))
                                                            : char(std::toupper(c));
        return s;
    };
    std::string ranks[8];
    int r = 0;
    for (char c : fields[0]) {
        if (c == '/')
            r++;
        else
            ranks[r] += c;
    }
    std::string placement;
    for (int i = 7; i >= 0; i--) placement += swapCase(ranks[i]) + (i ? "/" : "");
    std::string turn = fields[1] == "w" ? "b" : "w";
    std::string castling = fields[2] == "-" ? "-" : "";
    if (fields[2] != "-") {
        // Keep the conventional order KQkq.
        for (char c : std::string("KQkq"))
            if (fields[2].find(char(std::isupper(c) ? std::tolower(c) : std::toupper(c))) !=
                std::string::npos)
                castling += c;
    }
    std::string ep = fields[3];
    if (ep != "-") ep[1] = char('1' + ('8' - ep[1]));
    std::string out = placement + " " + turn + " " + castling + " " + ep;
    for (int i = 4; i < n; i++) out += " " + fields[i];
    return out;
}

void expectSameEntry(const PawnEntry& a, const PawnEntry& b, const std::string& what) {
    EXPECT_EQ(a.key, b.key) << what;
    EXPECT_EQ(a.whiteShelter, b.whiteShelter) << what;
    EXPECT_EQ(a.blackShelter, b.blackShelter) << what;
    EXPECT_EQ(a.whiteLightPawns, b.whiteLightPawns) << what;
    EXPECT_EQ(a.blackLightPawns, b.blackLightPawns) << what;
    EXPECT_EQ(a.whiteDarkPawns, b.whiteDarkPawns) << what;
    EXPECT_EQ(a.blackDarkPawns, b.blackDarkPawns) << what;
    EXPECT_EQ(a.whitePasserFiles, b.whitePasserFiles) << what;
    EXPECT_EQ(a.blackPasserFiles, b.blackPasserFiles) << what;
    EXPECT_EQ(a.whiteDrawFactor, b.whiteDrawFactor) << what;
    EXPECT_EQ(a.blackDrawFactor, b.blackDrawFactor) << what;
    EXPECT_EQ(a.score, b.score) << what;
    EXPECT_EQ(a.padding, b.padding) << what;
}

// ---------------------------------------------------------------------------
// Hand-computed entries. Every expected value below was worked out from the
// pawn rules on paper; the comments give the derivation. Kings on e1
// and e8 unless said otherwise, so both shelters start from 30 + 55 + 30
// (no shelter pawn on f, e, d) + 5 + 10 + 10 (no storm pawn) + 4 (no pawn on
// the centre diagonal, king on the d/e files) = 144.
// ---------------------------------------------------------------------------

struct Expected {
    const char* fen;
    int mg, eg;  // score
    int whiteShelter, blackShelter;
    int whiteLight, blackLight, whiteDark, blackDark;
    int whitePassers, blackPassers;
    int whiteDraw, blackDraw;
    const char* why;
};

// clang-format off
const Expected handComputed[] = {
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, 144, 144, 0, 0, 0, 0, 0, 0, 36, 36,
     "no pawns: shelters at index 0, no proximity term, draw factors 6 x 6"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1", 10, 0, 144, 144, 0, 0, 0, 0, 0, 0, 36, 36,
     "castling: +(5,0) for each of White's two rights"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", -5, 0, 144, 144, 0, 0, 0, 0, 0, 0, 36, 36,
     "castling: +(5,0) - 2 x (5,0)"},
    // h2: dark (7+1 even), weight 1. Islands: none (h-file not counted).
    // Open, isolated -(15,20); passed on relative rank 1 (all weights 0).
    // Distances: e1 max(6*3, 6*1) = 18, e8 max(18, 3*6) = 18 -> (0, 0).
    // Draw: White 5 x 5, Black 6 x 6.
    {"4k3/8/8/8/8/8/7P/4K3 w - - 0 1", -15, -20, 144, 144, 0, 0, 1, 0, 0x80, 0, 25, 36,
     "lone h-pawn forms no island"},
    // g2, h2: one island (g) -(0,3); neither isolated, each has a neighbour
    // at its rank so no backward test; both passed at rank 1 (weights 0).
    // minW = g2-e1 max(12, 6) = 12, minB = max(12, 18) = 18 -> +(0,6).
    {"4k3/8/8/8/8/8/6PP/4K3 w - - 0 1", 0, 3, 144, 144, 1, 0, 1, 0, 0xC0, 0, 16, 36,
     "g- and h-pawn: one island"},
    // a2, c2: two islands -(0,6); both open and isolated -(15,20) each;
    // c2 takes the gap -(1,2). minW = c2-e1 12, minB = c2-e8 18 -> +(0,6).
    {"4k3/8/8/8/8/8/P1P5/4K3 w - - 0 1", -31, -42, 144, 144, 3, 0, 0, 0, 0x05, 0, 16, 36,
     "a2 c2: gap penalty on c2"},
    // With b3: one island -(0,3); no gap (b3 is on file b at rank >= 2);
    // a2 and c2 have b3 on A(s), so t = a3 / c3, not attacked; b3 is
    // covered by a2 and c2 (no backward test). All passed at ranks 1-2
    // (weights 0). minW 12, minB 18 -> +(0,6).
    {"4k3/8/8/8/8/1P6/P1P5/4K3 w - - 0 1", 0, 3, 144, 144, 5, 0, 0, 0, 0x07, 0, 9, 36,
     "a2 b3 c2: no gap penalty"},
    // e5 against e6: both on closed files, isolated -(5,8) each, islands
    // cancel; never passed or candidate. minW = e6-e1 3*5 = 15, minB =
    // e5-e8 3*3 = 9 -> (0,-6). Shelters: White 30+50+30+5+0+10+4 = 129,
    // Black 30+15+30+5+20+10+4 = 114.
    {"4k3/8/4p3/4P3/8/8/8/4K3 w - - 0 1", 0, -6, 129, 114, 0, 3, 5, 0, 0, 0, 30, 30,
     "e5 opposed by e6 is never passed"},
    // d5 against c6, e6 with no White pawn on c4/e4: two attacked pawns
    // against no defender -> candidateBonus[4] = (10,12), not passed.
    // White: -(0,3) - (15,20) + (10,12). Black: two islands -(0,6), c6 and
    // e6 isolated -(15,20) each, e6 gap (c6 two files left, nothing on d at
    // rank <= 5) -(1,2); both are candidates at relative rank 2 (bonus 0).
    // minW 15, minB 9 -> (0,-6). Black shelter: 30+15+30+5+10+20 + 1 (c6 on
    // e8's centre diagonal, relative rank 2) = 111.
    {"4k3/8/2p1p3/3P4/8/8/8/4K3 w - - 0 1", 26, 31, 129, 111, 5, 6, 0, 0, 0, 0, 25, 16,
     "d5 vs c6 e6: candidate, not passed"},
    // Only c6, and a White pawn on e4: one attacked pawn against one
    // defender -> d5 is passed: base (20,25) + defended (5,10) + outside
    // (2,5) (nothing east of d) + connected with e4 pc[4] + pc[3] = (5,10),
    // stop d6: own 30, enemy 6 -> (0, 6*4 - 30*2). e4: passed (10,10), stop
    // e5: own 24, enemy 9 -> (0, 9*2 - 24); its backward test finds t = e5
    // (d5 on A(e4)) unattacked. Island -(0,3). Black c6: island, isolated,
    // candidate at rank 2. minW 15 (c6), minB 9 (d5) -> (0,-6).
    {"4k3/8/2p5/3P4/4P3/8/8/4K3 w - - 0 1", 57, 32, 124, 151, 10, 3, 0, 0, 0x18, 0, 16, 25,
     "d5 with e4 vs c6: passed, defended, connected"},
    // White king e4 attacks the lone d5, which no Black pawn defends: +(0,5).
    // Black d5: island, isolated, passed at relative rank 3 (10,10), stop d4:
    // own king e8 6*4 = 24, enemy e4 6 -> (0, 6*2 - 24*1). minW 6, minB 18.
    // White shelter: storm d5 on the centre-side file, rank 4 -> 10.
    {"4k3/8/8/3p4/4K3/8/8/8 w - - 0 1", 5, 42, 144, 134, 0, 5, 0, 0, 0, 0x08, 36, 25,
     "king attacks an undefended pawn"},
    // The same with c6 defending d5: no king bonus. Black: one island;
    // d5 passed (10,10) + stop (0,-12) (defended[3] = 0); c6 passed at rank 2
    // (weights 0), its backward test reaches t = c5 (d5 on A(c6)),
    // unattacked. minW 6, minB 12 (c6-e8) -> (0,6).
    {"4k3/8/2p5/3p4/4K3/8/8/8 w - - 0 1", -10, 11, 144, 131, 0, 8, 0, 0, 0, 0x0C, 36, 16,
     "king attacks a defended pawn: no bonus"},
    // d3 backward: no White pawn beside or behind it, c4 on A(d3) so t = d4,
    // and e5 attacks d4 -> open-file backward -(10,15); then a candidate at
    // rank 2 (bonus 0). c4 passed (e5 is not on b or d) (10,10), stop c5:
    // own 24, enemy 12 -> (0,0). White island -(0,3). Black e5: isolated
    // -(15,20), candidate at relative rank 3 +(5,5), island -(0,3).
    // minW 12, minB 12.
    {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1", 10, 10, 124, 119, 6, 0, 0, 5, 0x04, 0, 16, 25,
     "backward pawn on an open file"},
    // e2, e3 against e6: all on closed files; e2 and e3 doubled and
    // isolated -(4,8) - (5,8) each; e6 isolated -(5,8); islands cancel.
    // minW 6 (e2), minB 12 (e6) -> (0,6).
    {"4k3/8/4p3/8/8/4P3/4P3/4K3 w - - 0 1", -13, -18, 79, 94, 2, 3, 3, 0, 0, 0, 30, 30,
     "doubled and isolated on a closed file"},
    // e2 closed (own e3 ahead) doubled isolated -(9,16); e3 open doubled
    // isolated -(10,18) - (15,20), passed at rank 2 (weights 0, no stop
    // term). Island -(0,3). minW 6, minB 15 -> (0,9).
    {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", -34, -48, 89, 134, 2, 0, 3, 0, 0x10, 0, 25, 36,
     "doubled and isolated on an open file"},
    // d3 on a closed file (d6 ahead), c4 on A(d3) so t = d4, attacked by
    // e5: closed-file backward -(5,5). c4: candidate (d6 on the d-file
    // above, nothing on b5/d5) +(5,5). Black d6, closed by d3, e5 on its
    // A so t = d5, attacked by c4: -(5,5); e5 candidate at relative rank 3
    // +(5,5); islands cancel. minW 12, minB 12.
    {"4k3/8/3p4/4p3/2P5/3P4/8/4K3 w - - 0 1", 0, 0, 114, 99, 6, 0, 0, 8, 0, 0, 20, 20,
     "backward pawns on closed files, both colours"},
    // e3 and e4: closed, doubled, not isolated (d2) -(2,4) each, d2 beside
    // or below both so no backward test for them. d2: open, backward test
    // t = d3 (e3 on A(d2)), not attacked; candidate at rank 1 (0). Island
    // -(0,3). Black e6 closed isolated -(5,8), island. minW 6 (d2), minB 12
    // (e4 3*4, e6 6*2) -> (0,6). White shelter: e3 -> 15, d2 -> 0, d2 on the
    // diagonal -> 0.
    {"4k3/8/4p3/8/4P3/4P3/3P4/4K3 w - - 0 1", 1, 6, 60, 94, 5, 3, 5, 0, 0, 0, 20, 30,
     "doubled on a closed file, not isolated"},
    // a5, kings h1 and b7: isolated -(15,20), passed (20,25), outside (2,5)
    // (no Black pawn anywhere), island -(0,3); stop a6: own king 42, enemy
    // king above the stop square 3*1 vs file 6 -> 6: (0, 6*4 - 42*2).
    // minW 42, minB 6 -> (0,-36). h1 shelter: diag[0][0] = 10 -> 150; b7:
    // a5 storms the edge file at relative rank 3 (15), diag[1][0] = 8.
    {"8/1k6/8/P7/8/8/8/7K w - - 0 1", 7, -89, 150, 158, 0, 0, 1, 0, 0x01, 0, 25, 36,
     "outside passer racing the enemy king"},
    // b7 alone: open, isolated -(15,20), passed on the seventh (60,75),
    // outside (10,20), island -(0,3); stop b8: own king e1 max(18, 42) = 42,
    // enemy e8 max(18, 0) = 18 -> (0, 18*10 - 42*5). Distances to b7: e1
    // max(18, 36) = 36, e8 max(18, 3*1) = 18 -> (0,-18). b7 light, weight 1.
    {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 55, 24, 144, 144, 1, 0, 0, 0, 0x02, 0, 25, 36,
     "lone passer on the seventh"},
    // c6 then b7, in square order. c6: passed on the sixth (40,50), outside
    // (5,10), no partner yet; stop c7: own 36, enemy 12 -> (0, 12*6 - 36*3).
    // b7: passed (60,75), defended by c6 (15,25), outside (10,20), connected
    // with c6 pc[6] + pc[5] = (30,45), stop as above (0,-30); neither is
    // isolated or backward. One island -(0,3). Distances: c6 to e1 30, to e8
    // 12 -> (0,-18). Light weights: c6 3, b7 1.
    {"4k3/1P6/2P5/8/8/8/8/4K3 w - - 0 1", 160, 138, 144, 144, 4, 0, 0, 0, 0x06, 0, 16, 36,
     "passer on the seventh defended by and connected with one on the sixth"},
};
// clang-format on

class PawnStructure : public ::testing::Test {
protected:
    void SetUp() override { testing_support::initEngineTables(); }
};

TEST_F(PawnStructure, HandComputedEntries) {
    for (const Expected& x : handComputed) {
        SCOPED_TRACE(std::string(x.fen) + " -- " + x.why);
        PawnEntry e = entryOf(x.fen);
        if (HasFatalFailure()) return;
        EXPECT_EQ(e.key, board::current->pawnKey);
        EXPECT_EQ(eval::middlegameOf(e.score), x.mg);
        EXPECT_EQ(eval::endgameOf(e.score), x.eg);
        EXPECT_EQ(e.whiteShelter, x.whiteShelter);
        EXPECT_EQ(e.blackShelter, x.blackShelter);
        EXPECT_EQ(e.whiteLightPawns, x.whiteLight);
        EXPECT_EQ(e.blackLightPawns, x.blackLight);
        EXPECT_EQ(e.whiteDarkPawns, x.whiteDark);
        EXPECT_EQ(e.blackDarkPawns, x.blackDark);
        EXPECT_EQ(e.whitePasserFiles, x.whitePassers);
        EXPECT_EQ(e.blackPasserFiles, x.blackPassers);
        EXPECT_EQ(e.whiteDrawFactor, x.whiteDraw);
        EXPECT_EQ(e.blackDrawFactor, x.blackDraw);
        EXPECT_EQ(e.padding, 0u);
    }
}

struct ShelterCase {
    const char* fen;
    int whiteShelter, blackShelter;
    const char* why;
};

// clang-format off
const ShelterCase shelterCases[] = {
    // g1: files h (edge), g, f (centre side). f2 g2 h2 all at rank 1 -> 0;
    // storm h5 rank 4 -> stormEdge 5, none on g, f -> 10 + 10; f2 is on g1's
    // centre diagonal at rank 1 -> diagonalShelter[1][1] = 0.
    // g8: h5 at relative rank 3 -> shelterEdge 15, nothing on g, f -> 55 +
    // 30; White storm pawns at relative rank 6 -> 0; diagonal empty -> 8.
    {"6k1/8/8/7p/8/8/5PPP/6K1 w - - 0 1", 25, 108, "castled king with a storm pawn"},
    // g3: f2 and h2 are below the king's rank, so no shelter (and h2, on the
    // king's centre diagonal, is not counted either): 30+55+30+25+8.
    {"6k1/8/8/8/8/6K1/5P1P/8 w - - 0 1", 148, 133, "shelter pawns must be on ranks >= the king's"},
    // g2: f2 and h2 on the king's rank count (rank 1 -> 0): 0+55+0+25+8.
    {"6k1/8/8/8/8/8/5PKP/8 w - - 0 1", 88, 133, "shelter pawns on the king's own rank count"},
    // A Black pawn below the White king still storms: h2 at rank 1 -> 0.
    // Black: h2 is its own pawn at relative rank 6 -> shelterEdge 25.
    {"6k1/8/8/8/8/6K1/7p/8 w - - 0 1", 143, 143, "storm pawn whatever its rank"},
    // g1 with e3 on the centre diagonal (f2 empty): 0+0+30+25 + diag[1][2] = 2.
    {"6k1/8/8/8/8/4P3/6PP/6K1 w - - 0 1", 57, 133, "diagonal shelter pawn two squares away"},
    // a1: files a, b (middle), c; b2 on a1's centre diagonal at rank 1.
    // a8: no shelter, b2 storms at relative rank 6 -> 0; diag[0][0] = 10.
    {"k7/8/8/8/8/8/1P6/K7 w - - 0 1", 85, 140, "corner king"},
};
// clang-format on

TEST_F(PawnStructure, ShelterAndStorm) {
    for (const ShelterCase& x : shelterCases) {
        SCOPED_TRACE(std::string(x.fen) + " -- " + x.why);
        PawnEntry e = entryOf(x.fen);
        if (HasFatalFailure()) return;
        EXPECT_EQ(e.whiteShelter, x.whiteShelter);
        EXPECT_EQ(e.blackShelter, x.blackShelter);
    }
}

// ---------------------------------------------------------------------------
// The one rule that is not symmetric under the colour flip.
//
// Both colours visit their pawns in increasing square order, and a passed
// pawn takes the connected bonus only from passers found EARLIER in that
// order, using the one on the LOWEST-NUMBERED square. For White "earlier"
// means behind (or level, to the left) and the lowest one is the least
// advanced; for Black "earlier" means more advanced and the lowest one is
// the most advanced. Mirroring the ranks therefore changes which pawn of a
// group receives the bonus and which partner it counts. For an isolated
// pair of connected passers the total is the same either way (pc[r1] +
// pc[r2] once), but as soon as one passer has two or more connected
// partners the totals can differ. Every other pawn rule is exactly
// symmetric (the gap test looks two files to the left for both colours,
// which a rank mirror does not change).
// ---------------------------------------------------------------------------

// score(position) + score(flipped position): 0 if the flip were exact.
int flipSumMiddlegame(const std::string& fen, int* endgame) {
    PawnEntry a = entryOf(fen);
    PawnEntry b = entryOf(flipFen(fen));
    eval::PackedScore sum = a.score + b.score;
    *endgame = eval::endgameOf(sum);
    return eval::middlegameOf(sum);
}

TEST_F(PawnStructure, ConnectedPassersAreDeliberatelyAsymmetric) {
    int eg = 0;
    // White d4 f4 e5 (no Black pawns): only e5 has earlier partners (d4,
    // f4; d4 is lower): pc[4] + pc[3] = (5,10). Flipped, Black e4 d5 f5:
    // visited e4, d5, f5; d5 and f5 both find e4: 2 x (pc[3] + pc[4]) =
    // (10,20). Sum (5,10) - (10,20).
    EXPECT_EQ(flipSumMiddlegame("4k3/8/8/4P3/3P1P2/8/8/4K3 w - - 0 1", &eg), -5);
    EXPECT_EQ(eg, -10);
    // White f4 d5 e6: e6 finds f4 (distance 2) and d5, takes the lower f4:
    // pc[5] + pc[3] = (10,15). Flipped, Black e3 d4 f5: d4 finds e3 ->
    // pc[4] + pc[5] = (15,25); f5 finds e3 -> pc[3] + pc[5] = (10,15).
    // Sum (10,15) - (25,40).
    EXPECT_EQ(flipSumMiddlegame("4k3/8/4P3/3P4/5P2/8/8/4K3 w - - 0 1", &eg), -15);
    EXPECT_EQ(eg, -25);
    // Black d3 f4 e5 (relative ranks 5, 4, 3): e5 finds d3 (distance 2)
    // and f4, takes the lowest square d3: pc[3] + pc[5] = (10,15) (f4 would
    // give pc[3] + pc[4] = (5,10)). Flipped, White e4 f5 d6: f5 finds e4 ->
    // pc[4] + pc[3] = (5,10); d6 finds e4 -> pc[5] + pc[3] = (10,15).
    // Sum -(10,15) + (15,25).
    EXPECT_EQ(flipSumMiddlegame("4k3/8/8/4p3/5p2/3p4/8/4K3 w - - 0 1", &eg), 5);
    EXPECT_EQ(eg, 10);
    // An isolated connected pair is symmetric: d4 e5.
    EXPECT_EQ(flipSumMiddlegame("4k3/8/8/4P3/3P4/8/8/4K3 w - - 0 1", &eg), 0);
    EXPECT_EQ(eg, 0);
}

// The passed pawns of a side, from the entry's passer files: the only pawn
// of a file that can be passed is the one with nothing ahead of it.
template <board::Color Us>
Bitboard passedPawns(const PawnEntry& e) {
    Bitboard pawns = board::placement.pieceBB[board::pieceOf<Us>(board::WhitePawn)];
    int files = Us == board::White ? e.whitePasserFiles : e.blackPasserFiles;
    Bitboard out = 0;
    for (int f = 0; f < 8; f++) {
        if (!(files & (1 << f))) continue;
        Bitboard onFile = pawns & board::fileMask[f];
        if (!onFile) continue;
        out |= board::bit(Us == board::White ? 63 - __builtin_clzll(onFile)
                                             : board::lowestSquare(onFile));
    }
    return out;
}

Bitboard connectionMask(Square s) {
    return board::kingZone2[s] &
           (board::fileMask[board::fileOf(s)] | board::adjacentFiles[board::fileOf(s)]);
}

// True when some passer of either side has two or more connected partners:
// the only case in which the connected bonus can break the flip symmetry.
bool connectedGroupOfThree(const PawnEntry& e) {
    for (Bitboard passers : {passedPawns<board::White>(e), passedPawns<board::Black>(e)})
        for (Bitboard b = passers; b;) {
            Square s = board::popLowest(b);
            if (board::popCount(passers & connectionMask(s)) >= 2) return true;
        }
    return false;
}

// Groups of three connected passers, where the flip is not exact: the whole
// pawn-entry score of each position and of its colour flip, worked out by
// hand from the rules. Kings e1 and e8 and no pawn of the other side, so
// only the island, the passer terms and the kings' proximity count (no
// backward, gap or candidate penalty applies). A stop-square term is
// written (0, enemy distance x passedEnemyKing - own distance x
// passedOwnKing); pc is passedConnected: 0 on relative rank 3, (5, 10) on
// 4, (10, 15) on 5. White's view throughout.
struct GroupOfThree {
    const char* fen;
    int mg, eg;          // score
    int flipMg, flipEg;  // score of flipFen(fen)
    const char* why;
};

// clang-format off
const GroupOfThree groupsOfThree[] = {
    // White d4 f4 e5. d4 and f4: passed (10,10), stop d5/f5 (0, 9*2 - 24*1);
    // f4 has no partner (d4 is two files away). e5: passed (20,25), defended
    // (5,10), outside (2,5), partners d4 and f4, the lower d4: pc[4] + pc[3]
    // = (5,10); stop e6 (0, 6*4 - 30*2). Island -(0,3), kings 9 - 18 ->
    // (0,-9): (10,4) + (10,4) + (32,14) - (0,12) = (52,10).
    // Flipped, Black e4 d5 f5 (relative ranks 4, 3, 3), visited e4 first:
    // e4 (20,25), defended (5,10), outside (2,5), no partner yet, stop e3
    // (0, 6*4 - 30*2): -(27,4); d5 and f5: (10,10), partner e4: pc[3] +
    // pc[4] = (5,10), stop (0, 9*2 - 24): -(15,14) each. Island (0,3), kings
    // 18 - 9 -> (0,9): (-57,-20).
    {"4k3/8/8/4P3/3P1P2/8/8/4K3 w - - 0 1", 52, 10, -57, -20,
     "the front pawn of the group takes the bonus once"},
    // White f4 d5 e6. f4: (10,10), stop f5 (0, 9*2 - 24): (10,4). d5:
    // (20,25), outside (2,5), no partner (f4 is two files away), stop d6
    // (0, 6*4 - 30*2): (22,-6). e6: (40,50), defended by d5 (10,15),
    // outside (5,10), partners f4 and d5, the lower f4: pc[5] + pc[3] =
    // (10,15), stop e7 (0, 3*6 - 36*3): (65,0). Island -(0,3), kings 6 - 18
    // -> (0,-12): (97,-17).
    // Flipped, Black e3 d4 f5 (relative 5, 4, 3): e3 (40,50), defended by d4
    // (10,15), outside (5,10), no partner yet, stop e2 (0, 3*6 - 36*3):
    // -(55,-15); d4 (20,25), outside (2,5), partner e3: pc[4] + pc[5] =
    // (15,25), stop d3 (0, 6*4 - 30*2): -(37,19); f5 (10,10), partner e3
    // (d4 is two files away): pc[3] + pc[5] = (10,15), stop f4
    // (0, 9*2 - 24): -(20,19). Island (0,3), kings 18 - 6 -> (0,12):
    // (-112,-8).
    {"4k3/8/4P3/3P4/5P2/8/8/4K3 w - - 0 1", 97, -17, -112, -8,
     "the partner is the one on the lowest square, not the nearest"},
    // Black d3 f4 e5 (relative 5, 4, 3). d3: (40,50), outside (5,10), stop
    // d2 (0, 6*6 - 36*3): -(45,-12). f4: (20,25), defended by e5 (5,10),
    // outside (2,5), no partner (d3 is two files away), stop f3
    // (0, 6*4 - 30*2): -(27,4). e5: (10,10), partners d3 and f4, the lowest
    // square d3: pc[3] + pc[5] = (10,15), stop e4 (0, 9*2 - 24): -(20,19).
    // Island (0,3), kings 18 - 6 -> (0,12): (-92,4).
    // Flipped, White e4 f5 d6: e4 (10,10), stop e5 (0, 9*2 - 24): (10,4);
    // f5 (20,25), defended by e4 (5,10), outside (2,5), partner e4: pc[4] +
    // pc[3] = (5,10), stop f6 (0, 6*4 - 30*2): (32,14); d6 (40,50), outside
    // (5,10), partner e4 (f5 is two files away): pc[5] + pc[3] = (10,15),
    // stop d7 (0, 6*6 - 36*3): (55,3). Island -(0,3), kings 6 - 18 ->
    // (0,-12): (97,6).
    {"4k3/8/8/4p3/5p2/3p4/8/4K3 w - - 0 1", -92, 4, 97, 6,
     "Black: the lowest square is the most advanced partner"},
};
// clang-format on

TEST_F(PawnStructure, ConnectedGroupsOfThreeByHand) {
    for (const GroupOfThree& x : groupsOfThree) {
        SCOPED_TRACE(std::string(x.fen) + " -- " + x.why);
        PawnEntry a = entryOf(x.fen);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(connectedGroupOfThree(a));
        EXPECT_EQ(eval::middlegameOf(a.score), x.mg);
        EXPECT_EQ(eval::endgameOf(a.score), x.eg);
        PawnEntry b = entryOf(flipFen(x.fen));
        if (HasFatalFailure()) return;
        EXPECT_TRUE(connectedGroupOfThree(b));
        EXPECT_EQ(eval::middlegameOf(b.score), x.flipMg);
        EXPECT_EQ(eval::endgameOf(b.score), x.flipEg);
    }
}

TEST_F(PawnStructure, ColourFlipSwapsSidesAndNegatesTheScore) {
    int compared = 0, asymmetric = 0;
    int index = 0;
    for (const auto& game : testing_support::gamesCorpus()) {
        for (const auto& ply : game) {
            if (index++ % 10) continue;
            SCOPED_TRACE(ply.fen);
            PawnEntry a = entryOf(ply.fen);
            if (HasFatalFailure()) return;
            bool groupOfThree = connectedGroupOfThree(a);
            std::string flipped = flipFen(ply.fen);
            PawnEntry b = entryOf(flipped);
            if (HasFatalFailure()) return;

            EXPECT_EQ(a.whiteShelter, b.blackShelter);
            EXPECT_EQ(a.blackShelter, b.whiteShelter);
            // Mirroring the ranks turns light squares into dark ones.
            EXPECT_EQ(a.whiteLightPawns, b.blackDarkPawns);
            EXPECT_EQ(a.whiteDarkPawns, b.blackLightPawns);
            EXPECT_EQ(a.blackLightPawns, b.whiteDarkPawns);
            EXPECT_EQ(a.blackDarkPawns, b.whiteLightPawns);
            EXPECT_EQ(a.whitePasserFiles, b.blackPasserFiles);
            EXPECT_EQ(a.blackPasserFiles, b.whitePasserFiles);
            EXPECT_EQ(a.whiteDrawFactor, b.blackDrawFactor);
            EXPECT_EQ(a.blackDrawFactor, b.whiteDrawFactor);
            // With a group of three connected passers the order-dependent
            // connected bonus makes the scores differ; those scores are
            // checked by hand in ConnectedGroupsOfThreeByHand.
            if (!groupOfThree) {
                EXPECT_EQ(a.score, -b.score) << flipped;
                compared++;
            } else {
                asymmetric++;
            }
        }
    }
    EXPECT_GT(compared, 1000);
    // The exclusion is narrow: groups of three connected passers are rare.
    EXPECT_LT(asymmetric, compared / 20);
    std::printf("flip: %d positions exact, %d with a connected group of three\n", compared,
                asymmetric);
}

TEST_F(PawnStructure, BothPopCountBuildsAgreeOverTheCorpus) {
    if (!platform::hasPopcntInstruction()) GTEST_SKIP() << "no population-count instruction";
    int count = 0;
    for (const auto& game : testing_support::gamesCorpus()) {
        for (const auto& ply : game) {
            testing_support::setPosition(ply.fen);
            if (HasFatalFailure()) return;
            PawnEntry portable{}, hardware{};
            eval::computePawnEntry<PopCount::Portable>(portable);
            eval::computePawnEntry<PopCount::Hardware>(hardware);
            expectSameEntry(portable, hardware, ply.fen);
            if (HasFailure()) return;
            count++;
        }
    }
    EXPECT_GT(count, 10000);
}

TEST_F(PawnStructure, ProbeComputesOnAMissAndReusesOnAHit) {
    const std::string fen = "r3k2r/pp3ppp/2p5/3P4/8/8/PP3PPP/R3K2R w KQkq - 0 1";
    testing_support::setPosition(fen);
    PawnEntry expected{};
    eval::computePawnEntry<PopCount::Portable>(expected);

    // A stale entry in the slot is overwritten.
    PawnEntry* slot = eval::pawnEntryOf(board::current->pawnKey);
    *slot = PawnEntry{};
    slot->key = board::current->pawnKey ^ 1;
    slot->score = 12345;
    const PawnEntry& first = eval::probePawnHash<PopCount::Portable>();
    EXPECT_EQ(&first, slot);
    expectSameEntry(first, expected, "miss");

    // A hit returns the stored entry unchanged, whatever it holds.
    slot->score = 777;
    const PawnEntry& second = eval::probePawnHash<PopCount::Hardware>();
    EXPECT_EQ(&second, slot);
    EXPECT_EQ(second.score, 777);
    slot->key ^= 1;  // leave no doctored entry behind for other tests

    // Different castling rights: a different pawn key and a different entry.
    testing_support::setPosition("r3k2r/pp3ppp/2p5/3P4/8/8/PP3PPP/R3K2R w KQ - 0 1");
    EXPECT_NE(board::current->pawnKey, expected.key);
    const PawnEntry& other = eval::probePawnHash<PopCount::Portable>();
    EXPECT_EQ(other.key, board::current->pawnKey);
    EXPECT_EQ(other.score, expected.score + 2 * eval::pack(5, 0));  // Black lost both rights
    EXPECT_EQ(other.whiteShelter, expected.whiteShelter);
}

TEST_F(PawnStructure, FlipFenHelper) {
    EXPECT_EQ(flipFen("4k3/8/8/3p4/4K3/8/8/8 w - - 0 1"), "8/8/8/4k3/3P4/8/8/4K3 b - - 0 1");
    EXPECT_EQ(flipFen("r3k2r/8/8/8/4Pp2/8/8/R3K2R b Kq e3 0 1"),
              "r3k2r/8/8/4pP2/8/8/8/R3K2R w Qk e6 0 1");
}

}  // namespace
