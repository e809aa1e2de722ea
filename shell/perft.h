// Leaf counts of the legal move tree. Every interior node is evaluated
// first, because the generators read the attack and pin sets the
// evaluation leaves in the record; the leaves are counted, not visited.
#pragma once

#include <cstdint>

namespace shell {

std::uint64_t perft(int depth);

}  // namespace shell
