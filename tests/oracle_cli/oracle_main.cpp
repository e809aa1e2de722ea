// The protocol oracle for a transcript on file, for drivers outside the
// test binary (the session fuzzer): "> " lines were sent, "< " lines came
// back, "# " lines are notes. With --finished the session ended cleanly, and
// what is still owed counts too. Prints each fault; exit code 1 if any.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/protocol_oracle.h"

int main(int argc, char** argv) {
    const char* path = nullptr;
    bool finished = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--finished") == 0)
            finished = true;
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: zorv_oracle [--finished] TRANSCRIPT\n");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 2;
    }
    testing_support::ProtocolOracle oracle;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("> ", 0) == 0) oracle.sent(line.substr(2));
        else if (line.rfind("< ", 0) == 0) oracle.received(line.substr(2));
    }
    if (finished) oracle.finish();
    for (const std::string& fault : oracle.faults()) std::printf("%s\n", fault.c_str());
    return oracle.faults().empty() ? 0 : 1;
}
