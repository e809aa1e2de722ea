// The command line a user types: "--help", "--version", an unknown
// argument; and "bench" as testing tools run it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The engine with arguments, its input empty (or the text given): a run
// that waited on the UCI loop would end at once at the end of input, with
// the banner.
ProgramRun runWith(const std::string& arguments, const std::string& input = "") {
    const char* chosen = std::getenv("ZORV_TEST_ENGINE");
    const std::string binary = chosen && *chosen ? chosen : ZORV_ENGINE_BINARY;
    const std::string base = ::testing::TempDir() + "zorv-args-" + std::to_string(getpid());
    std::ofstream(base + ".in") << input;
    const std::string command =
        "'" + binary + "' " + arguments + " <'" + base + ".in' >'" + base + ".out' 2>'" + base + ".err'";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(base + ".out");
    run.err = readFile(base + ".err");
    std::remove((base + ".in").c_str());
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
        {"isolated", "'isolated'"}, {"isolated bogus", "'bogus'"},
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

TEST(UciCommandLine, TheCopyThatOpensTablesNamesEachBeforeItOpensIt) {
    // The copy a system that cannot fork starts to open table files first:
    // it reads the folder and the tables from its input, says each one's
    // number before it opens it, and "done" once all opened. A file that
    // breaks it ends it with its number the last said.
    if (!tb::available()) GTEST_SKIP() << "built without the Syzygy prober";
    const std::string tables = std::string(ZORV_TEST_DATA) + "/syzygy";
    const ProgramRun good = runWith("isolated vet-tables", tables + "\n0 w KQvK\n1 z KQvK\n7 w KRvKP\n");
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.out, "0\n1\n7\ndone\n");

    // A DTZ file cut short past its header's checks: the prober reads past
    // what it mapped.
    const std::string folder = ::testing::TempDir() + "zorv-cut-" + std::to_string(getpid());
    std::filesystem::create_directory(folder);
    for (const char* kind : {".rtbw", ".rtbz"})
        std::filesystem::copy_file(tables + "/KQvKR" + kind, folder + "/KQvKR" + kind,
                                   std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(folder + "/KQvKR.rtbz", 16 * 64 + 16);
    const ProgramRun broken = runWith("isolated vet-tables", folder + "\n5 w KQvKR\n9 z KQvKR\n");
    std::filesystem::remove_all(folder);
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_EQ(broken.out, "5\n9\n");
}
