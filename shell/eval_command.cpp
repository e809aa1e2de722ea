// "eval": the static evaluation of the current position, term by term.
#include "shell/uci.h"

namespace shell {

void evalCommand() {}

}  // namespace shell
