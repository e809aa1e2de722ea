// The table hits of this process, published where the parent sums them.
#pragma once

namespace tb {

void countHits(unsigned n);

}  // namespace tb
