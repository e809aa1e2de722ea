/*
 * Runs the engine as a child process with files as its standard input and output, then gives tests
 * the captured lines and exit code. With files instead of pipes, neither process can block on a
 * full pipe. The lookups search a finished run and leave it unchanged.
 */
#include "tests/engine_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace testing_support {

EngineRun runEngine(const std::string& input, int timeoutMs) {
    // The process id in the name: two runs of the suite at once do not meet.
    const std::string base = testing::TempDir() + "zorv_run_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(getpid());
    {
        // The inner block closes the stream, so the whole script is on disk before the child's
        // descriptor is opened.
        std::ofstream in(base + ".in", std::ios::binary);
        in << input;
    }
    EngineRun run;
    const int in = open((base + ".in").c_str(), O_RDONLY);
    const int out = open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // If either file fails to open, nothing is forked and the result keeps no lines and exitCode
    // -1.
    const pid_t pid = in >= 0 && out >= 0 ? fork() : -1;
    if (pid == 0) {
        const int none = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        if (none >= 0) dup2(none, 2);
        execl(ZORV_ENGINE_BINARY, ZORV_ENGINE_BINARY, static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit keeps the child from running the test process's
        // exit handlers.
        _exit(127);
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
        // Every script ends with its input: an engine still running well
        // after the time it needs hangs, and the test fails now, not at the
        // suite's timeout.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (ended == 0) {
            kill(pid, SIGKILL);
            // Reaps the killed child; exitCode stays -1, but output written before the kill is
            // still collected.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the engine did not end within " << timeoutMs << " ms of its input:\n" << input;
        } else if (ended == pid) {
            // Death by signal 11 gives 128 + 11 = 139.
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::ifstream text(base + ".out");
        for (std::string line; std::getline(text, line);) run.lines.push_back(line);
    }
    for (const char* suffix : {".in", ".out"}) std::remove((base + suffix).c_str());
    return run;
}

std::string fieldValue(const EngineRun& run, const std::string& key, int occurrence) {
    const std::string prefix = key + ": ";
    // The count drops only on matching lines: occurrence 1 skips the first match and returns the
    // second.
    for (const std::string& line : run.lines)
        if (line.rfind(prefix, 0) == 0 && occurrence-- == 0) return line.substr(prefix.size());
    return "";
}

std::vector<std::string> linesAfter(const EngineRun& run, const std::string& prefix) {
    std::vector<std::string> result;
    bool found = false;
    for (const std::string& line : run.lines) {
        // Testing found first leaves out the matching line but keeps later ones with the same
        // prefix.
        if (found) result.push_back(line);
        else if (line.rfind(prefix, 0) == 0) found = true;
    }
    return result;
}

}  // namespace testing_support
