// The attack and pin sets computed for the generators alone against the
// ones the full evaluation leaves in the record, field by field and for
// both colours, over every position of the test games and every node of
// shallow walks of the perft suite; and the evaluation cache they respect.
#include "board/attack_sets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "eval/evaluate.h"
#include "tests/games_corpus.h"
#include "tests/move_reference.h"
#include "tests/test_support.h"

using namespace board;
using namespace testing_support;

namespace {

struct Sets {
    Bitboard attacks[2];
    Bitboard kingBlockers[2];
};

Sets evaluatedSets() {
    current->evalKey = 0;
    eval::evaluate();
    return {{current->attacks[White], current->attacks[Black]},
            {current->kingBlockers[White], current->kingBlockers[Black]}};
}

// Garbage first, so that a field left unwritten cannot pass by chance.
void expectComputedEqual(const Sets& expected, const std::string& where) {
    for (int c = 0; c < 2; c++) {
        current->attacks[c] = 0x5A5A5A5A5A5A5A5AULL;
        current->kingBlockers[c] = 0xA5A5A5A5A5A5A5A5ULL;
    }
    current->evalKey = current->key ^ 1;
    computeAttackSets();
    for (int c = 0; c < 2; c++) {
        ASSERT_EQ(current->attacks[c], expected.attacks[c]) << where << " colour " << c;
        ASSERT_EQ(current->kingBlockers[c], expected.kingBlockers[c]) << where << " colour " << c;
    }
    // A stale cache key must not survive the write of new sets.
    ASSERT_EQ(current->evalKey, Key(0)) << where;
}

std::vector<std::string> suitePositions() {
    std::ifstream file(std::string(ZORV_TEST_DATA) + "/perftsuite.epd");
    std::vector<std::string> fens;
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t end = line.find(';');
        if (end == std::string::npos) continue;
        fens.push_back(line.substr(0, end));
    }
    return fens;
}

}  // namespace

TEST(AttackSets, EqualTheEvaluationsOverTheGames) {
    const auto& games = gamesCorpus();
    ASSERT_FALSE(games.empty());
    int positions = 0;
    for (std::size_t g = 0; g < games.size(); g++) {
        for (std::size_t i = 0; i < games[g].size(); i++) {
            setPosition(games[g][i].fen);
            const std::string where = "game " + std::to_string(g) + " ply " + std::to_string(i);
            expectComputedEqual(evaluatedSets(), where);
            positions++;
        }
    }
    EXPECT_GT(positions, 10000);
}

TEST(AttackSets, EqualTheEvaluationsOverPerftWalks) {
    const std::vector<std::string> fens = suitePositions();
    ASSERT_GT(fens.size(), 100u);
    long nodes = 0;
    for (const std::string& fen : fens) {
        setPosition(fen);
        walkTree(3, [&](int) {
            expectComputedEqual(evaluatedSets(), exportFen());
            nodes++;
        });
    }
    EXPECT_GT(nodes, 400000);
}

TEST(AttackSets, KeepAValidEvaluationAndForceAFreshOneOtherwise) {
    setPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    eval::evaluate();
    const std::int16_t score = current->evalScore;
    computeAttackSets();
    EXPECT_EQ(current->evalKey, current->key);
    EXPECT_EQ(current->evalScore, score);

    current->evalKey = 0;
    current->evalScore = std::int16_t(score + 1);
    computeAttackSets();
    EXPECT_NE(current->evalKey, current->key);
    eval::evaluate();
    EXPECT_EQ(current->evalKey, current->key);
    EXPECT_EQ(current->evalScore, score);
}
