#include "search/move_stats.h"

namespace search {

void resetMoveStats() {
    for (auto& row : history)
        for (auto& counter : row) counter = 1;
    for (auto& row : gain)
        for (auto& value : row) value = 0;
}

void updateGain() {}

}  // namespace search
