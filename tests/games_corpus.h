// The real games of tests/data/games.txt: each ply's move and the FEN after it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct GamePly {
    std::string move;
    std::string fen;
};

using Game = std::vector<GamePly>;

// All games of the corpus, read once.
const std::vector<Game>& gamesCorpus();

}  // namespace testing_support
