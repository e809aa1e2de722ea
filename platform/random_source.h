// Random words from the kernel, for names that must not collide and for
// choices that must differ from one game to the next.
#pragma once

#include <cstdint>

namespace platform {

// 64 random bits; when the kernel has none to give, a mix of the clocks,
// the process id and a call count, still distinct per process and call.
std::uint64_t randomWord();

}  // namespace platform
