#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/compiler.h"
#include "tablebases/tablebases.h"
#include "shell/engine_state.h"
#include "shell/startup_tables.h"
#include "shell/uci.h"
#include "shell/version.h"
#include "smp/process_model.h"

namespace {

void printHelp() {
    std::fputs(
        "Usage: zorv [bench [depth] | --help | --version]\n"
        "\n"
        "Without arguments zorv is a UCI chess engine: a chess interface or a\n"
        "tournament manager starts it and talks to it on its standard input and\n"
        "output.\n"
        "\n"
        "  bench [depth]  search a fixed set of 30 positions to depth plies (11 unless\n"
        "                 given), print the nodes searched and the speed, and exit\n"
        "  --help         print this and exit\n"
        "  --version      print the version and how the engine was built, and exit\n"
        "\n"
        "The manual page zorv(6) lists the UCI options and the commands beyond UCI.\n",
        stdout);
}

void printVersion() {
    std::printf("%s\nversion: %s\ncompiler: %s\nSyzygy tables: %s\n", ZORV_ENGINE_NAME, ZORV_PACKAGE_VERSION,
                platform::compilerName(), tb::available() ? "on" : "off (built without the Syzygy prober)");
}

bool isDepth(const char* text) {
    if (!*text) return false;
    for (; *text; text++)
        if (*text < '0' || *text > '9') return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* first = argc > 1 ? argv[1] : "";
    // "<argv[0]> child <id> <index>": a copy the parallel search started.
    const bool child = std::strcmp(first, "child") == 0;
    // "<argv[0]> isolated <entry>": a copy that opens table files first,
    // where the system cannot copy a running process.
    if (argc == 3 && std::strcmp(first, "isolated") == 0 && tb::isIsolatedEntry(argv[2])) {
        shell::buildConstantTables();
        return tb::serveIsolated(argv[2]);
    }
    // "zorv bench [depth]": the signature run of testing tools, then exit.
    // One process whatever the machine, so that copies run side by side.
    const bool bench = std::strcmp(first, "bench") == 0 && (argc == 2 || (argc == 3 && isDepth(argv[2])));
    if (argc == 2 && std::strcmp(first, "--help") == 0) {
        printHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(first, "--version") == 0) {
        printVersion();
        return 0;
    }
    if (argc > 1 && !child && !bench) {
        // The first argument that is not one of a known command's.
        int wrong = 1;
        if (std::strcmp(first, "bench") == 0) wrong = isDepth(argv[2]) ? 3 : 2;
        if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "--version") == 0) wrong = 2;
        if (std::strcmp(first, "isolated") == 0 && argc > 2) wrong = tb::isIsolatedEntry(argv[2]) ? 3 : 2;
        std::fprintf(stderr, "zorv: unknown argument '%s'; zorv --help lists the arguments it takes\n", argv[wrong]);
        return 2;
    }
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
