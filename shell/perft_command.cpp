// "go perft N": leaf counts of the legal move tree, per root move.
#include "shell/uci.h"

namespace shell {

void perftCommand(int) {}

}  // namespace shell
