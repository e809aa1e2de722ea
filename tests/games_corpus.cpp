/*
 * Parses the corpus on the first call: a "game" line opens a game, and each later non-empty line
 * adds a ply to it.
 */
#include "tests/games_corpus.h"

#include <fstream>

namespace testing_support {

const std::vector<Game>& gamesCorpus() {
    static const std::vector<Game> games = [] {
        std::vector<Game> all;
        std::ifstream in(ZORV_TEST_DATA "/games.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("game", 0) == 0) {
                all.emplace_back();
            } else if (!line.empty() && !all.empty()) {
                // Split at the first space only, as a FEN holds spaces itself.
                std::size_t space = line.find(' ');
                all.back().push_back({line.substr(0, space), line.substr(space + 1)});
            }
        }
        return all;
    }();
    return games;
}

}  // namespace testing_support
