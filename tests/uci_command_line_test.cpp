// The command line a user types: "--help", "--version", an unknown
// argument; and "bench" as testing tools run it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tablebases/tablebases.h"
#include "shell/version.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The engine with arguments, its input empty: a run that waited on the UCI
// loop would end at once at the end of input, with the banner.
ProgramRun runWith(const std::string& arguments) {
    const char* chosen = std::getenv("ZORV_TEST_ENGINE");
    const std::string binary = chosen && *chosen ? chosen : ZORV_ENGINE_BINARY;
    const std::string base = ::testing::TempDir() + "zorv-args-" + std::to_string(getpid());
    const std::string command =
        "'" + binary + "' " + arguments + " </dev/null >'" + base + ".out' 2>'" + base + ".err'";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(base + ".out");
    run.err = readFile(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return run;
}

}  // namespace

TEST(UciCommandLine, HelpVersionAndUnknownArguments) {
    const ProgramRun help = runWith("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: zorv [bench [depth] | --help | --version]\n", 0), 0u) << help.out;
    for (const char* shown : {"bench [depth]", "--help", "--version"})
        EXPECT_NE(help.out.find(shown), std::string::npos) << shown;
    // The parallel search's own arguments are not the user's.
    EXPECT_EQ(help.out.find("child"), std::string::npos) << help.out;
    EXPECT_TRUE(help.err.empty()) << help.err;

    const ProgramRun version = runWith("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind(ZORV_ENGINE_NAME "\nversion: " ZORV_PACKAGE_VERSION "\ncompiler: ", 0), 0u)
        << version.out;
    const std::string tables = tb::available() ? "\nSyzygy tables: on\n" : "\nSyzygy tables: off";
    EXPECT_NE(version.out.find(tables), std::string::npos) << version.out;

    // Told on standard error, nothing on the UCI stream, exit status 2.
    struct Case {
        const char* arguments;
        const char* named;
    } unknown[] = {
        {"--hlep", "'--hlep'"}, {"-h", "'-h'"},         {"uci", "'uci'"},         {"bench 5 6", "'6'"},
        {"bench x", "'x'"},     {"--help x", "'x'"}, {"--version --help", "'--help'"},
    };
    for (const Case& c : unknown) {
        const ProgramRun run = runWith(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments;
        EXPECT_TRUE(run.out.empty()) << c.arguments << ": " << run.out;
        EXPECT_EQ(run.err.rfind("zorv: unknown argument " + std::string(c.named), 0), 0u) << c.arguments << ": " << run.err;
    }
}

TEST(UciCommandLine, NoArgumentIsTheUciEngineAndBenchStillRuns) {
    const ProgramRun plain = runWith("");
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, ZORV_ENGINE_NAME "\n");

    const ProgramRun bench = runWith("bench 2");
    EXPECT_EQ(bench.exitCode, 0);
    EXPECT_NE(bench.out.find("\nNodes searched: "), std::string::npos) << bench.out;
}
