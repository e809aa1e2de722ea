// Runs the built engine binary on a scripted input, the way a GUI would.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct EngineRun {
    std::vector<std::string> lines;  // standard output, line by line
    int exitCode = -1;
};

// Runs the engine on input until it ends (at the end of its input at the
// latest); one still running after timeoutMs is killed and fails the test.
EngineRun runEngine(const std::string& input, int timeoutMs = 30000);

// The lines after the first one that starts with prefix (exclusive), up to the next
// line that starts with stop, or all remaining.
std::vector<std::string> linesAfter(const EngineRun& run, const std::string& prefix);

// The value of the first "<key>: ..." line after the n-th line that starts with key.
std::string fieldValue(const EngineRun& run, const std::string& key, int occurrence = 0);

}  // namespace testing_support
