// The order of the processor slots, whatever system told the cores: one
// logical processor of every core first, then their siblings, round by
// round, each round in the order given.
#pragma once

#include <vector>

namespace platform {

// core[i] names the core of allowed[i] (any number that siblings share),
// or is negative where the system did not tell: such a processor counts as
// a core of its own. Writes count processor numbers to order.
inline void orderByCoreRounds(const int* allowed, const int* core, int count, int* order) {
    if (count <= 0) return;
    std::vector<int> round(static_cast<std::size_t>(count), 0);
    int rounds = 1;
    for (int i = 0; i < count; i++) {
        if (core[i] < 0) continue;
        for (int j = 0; j < i; j++)
            if (core[j] == core[i]) round[i]++;
        if (round[i] + 1 > rounds) rounds = round[i] + 1;
    }
    int placed = 0;
    for (int r = 0; r < rounds; r++)
        for (int i = 0; i < count; i++)
            if (round[i] == r) order[placed++] = allowed[i];
}

}  // namespace platform
