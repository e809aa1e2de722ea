// Materials whose probe faulted in a damaged file: they are not probed
// again in this process. When the list fills, no position is.
#pragma once

#include <cstdint>

namespace tb {

bool faulted(std::int32_t material);
void rememberFault(std::int32_t material);
// A new load: every material is probed again.
void forgetFaults();
bool tooManyFaults();

}  // namespace tb
