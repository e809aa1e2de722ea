// Leaf counts of the legal move tree. Every interior node gets the attack
// and pin sets the generators read (board/attack_sets.h), not a full
// evaluation; the leaves are counted, not visited.
#pragma once

#include <cstdint>

namespace shell {

std::uint64_t perft(int depth);

}  // namespace shell
