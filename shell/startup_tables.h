// The constant tables every engine process builds at start-up, in order.
#pragma once

namespace shell {

void buildConstantTables();

}  // namespace shell
