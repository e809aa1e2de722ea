#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "eval/evaluate.h"
#include "platform/cpu.h"
#include "search/move_stats.h"
#include "search/tt.h"
#include "shell/startup_tables.h"
#include "shell/uci.h"

namespace fuzz_support {

namespace {

bool outputCaptured = false;

// The engine writes with write() and never blocks on a file, where a pipe
// that nobody drains would fill up.
void captureOutput() {
    char path[] = "/tmp/zorv-fuzz-output-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) std::abort();
    unlink(path);
    dup2(file, STDOUT_FILENO);
    close(file);
    outputCaptured = true;
}

}  // namespace

void initEngineOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    // Thousands of info lines per second would flood a terminal;
    // ZORV_FUZZ_OUTPUT=1 shows them for debugging one input.
    if (!std::getenv("ZORV_FUZZ_OUTPUT")) captureOutput();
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

namespace fuzz_support {

void startOutput() {
    if (!outputCaptured) return;
    if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0) std::abort();
}

bool outputEndsWith(const char* text) {
    if (!outputCaptured) return true;
    const std::size_t length = std::strlen(text);
    const off_t end = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (end < off_t(length)) return false;
    char tail[64];
    if (length > sizeof tail || pread(STDOUT_FILENO, tail, length, end - off_t(length)) != ssize_t(length)) return false;
    return std::memcmp(tail, text, length) == 0;
}

}  // namespace fuzz_support
