#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "eval/evaluate.h"
#include "platform/cpu.h"
#include "search/move_stats.h"
#include "search/tt.h"
#include "shell/startup_tables.h"
#include "shell/uci.h"

namespace fuzz_support {

void initEngineOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    // Thousands of info lines per second would cost more time than the
    // engine itself; ZORV_FUZZ_OUTPUT=1 keeps them for debugging one input.
    if (!std::getenv("ZORV_FUZZ_OUTPUT")) {
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            close(devNull);
        }
    }
    eval::selectBuild(platform::hasPopcntInstruction());
    shell::buildConstantTables();
    eval::afterFullEvaluation = search::updateGain;
    // 1 MiB: clearing it for every input must stay cheap.
    search::ttCount = 65536;
    search::ttMask = 65532;
    if (!search::createHashTables()) std::abort();
    shell::newGame(true);
}

}  // namespace fuzz_support
