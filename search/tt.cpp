#include "search/tt.h"

namespace search {

void advanceDateForNewPosition() {
    ttDate++;
    if (ttDate <= 0x8000) return;
    ttDate = 2;
    for (std::uint32_t i = 0; i <= ttMappedMask + 3; i++) ttTable[i].date = 1;
    for (std::uint32_t i = 0; i <= pvMappedMask + 3; i++) pvHashTable[i].date = 1;
}

}  // namespace search
