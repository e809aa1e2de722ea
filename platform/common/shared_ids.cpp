#include "platform/random_source.h"
#include "platform/shared_memory.h"

#include <cstdint>

namespace platform {

int newSharedId() {
    for (;;) {
        const std::uint32_t value = std::uint32_t(randomWord());
        // 0 and negative ids would not read back from the names.
        const int id = int(value & 0x7FFFFFFFu);
        if (id > 0) return id;
    }
}

}  // namespace platform
