#include "shell/engine_state.h"
#include "shell/uci.h"

int main(int argc, char** argv) {
    shell::startEngine(argc, argv);
    // A child process never reads commands; its work loop arrives with the
    // parallel search, until then it has nothing to do.
    if (!shell::engine.isParent) return 0;
    return shell::commandLoop();
}
