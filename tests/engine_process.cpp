/*
 * Feeds a whole input to the engine binary in one go through the shell, then hands back its
 * standard output and exit code as one EngineRun. Input, output and exit code travel through three
 * temporary files sharing one base name, removed after a completed run. The other two functions
 * search the collected lines.
 */
#include "tests/engine_process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

EngineRun runEngine(const std::string& input) {
    // The process id in the name: two runs of the suite at once do not meet.
    const std::string base = testing::TempDir() + "zorv_run_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(getpid());
    {
        std::ofstream in(base + ".in", std::ios::binary);
        in << input;
    }
    // The exit code goes through its own file because the echo ends the command: an engine that
    // exits with 3 still leaves the shell's status at 0.
    const std::string command = "sh -c '\"" ZORV_ENGINE_BINARY "\" < \"" + base + ".in\" > \"" + base +
                                ".out\" 2>/dev/null; echo $? > \"" + base + ".rc\"'";
    EngineRun run;
    if (std::system(command.c_str()) != 0) return run;
    std::ifstream out(base + ".out");
    for (std::string line; std::getline(out, line);) run.lines.push_back(line);
    std::ifstream rc(base + ".rc");
    rc >> run.exitCode;
    for (const char* suffix : {".in", ".out", ".rc"}) std::remove((base + suffix).c_str());
    return run;
}

// The count drops only on matching lines, so occurrence 1 skips one match and returns the second.
std::string fieldValue(const EngineRun& run, const std::string& key, int occurrence) {
    const std::string prefix = key + ": ";
    for (const std::string& line : run.lines)
        if (line.rfind(prefix, 0) == 0 && occurrence-- == 0) return line.substr(prefix.size());
    return "";
}

std::vector<std::string> linesAfter(const EngineRun& run, const std::string& prefix) {
    std::vector<std::string> result;
    bool found = false;
    for (const std::string& line : run.lines) {
        if (found) result.push_back(line);
        else if (line.rfind(prefix, 0) == 0) found = true;
    }
    return result;
}

}  // namespace testing_support
