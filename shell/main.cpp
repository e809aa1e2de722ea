#include <cstdlib>
#include <cstring>

#include "shell/engine_state.h"
#include "smp/process_model.h"
#include "shell/uci.h"

int main(int argc, char** argv) {
    // "zorv bench [depth]": the signature run of testing tools, then exit.
    // One process whatever the machine, so that copies run side by side.
    const bool bench = argc > 1 && std::strcmp(argv[1], "bench") == 0;
    shell::engine.benchOnly = bench;
    if (argc > 0 && argv[0] && argv[0][0]) shell::engine.programName = argv[0];
    shell::startEngine(bench ? 1 : argc, argv);
    // A child never reads commands: it searches split-point moves for ever.
    if (!shell::engine.isParent) smp::runChild();
    if (bench) {
        shell::benchCommand(argc > 2 ? std::atoi(argv[2]) : 0);
        return 0;
    }
    return shell::commandLoop();
}
