// Every line the engine prints goes through here: formatted, then written
// out at once with its newline.
#pragma once

namespace shell {

[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);

}  // namespace shell
