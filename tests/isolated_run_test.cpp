// The copy that opens a table file first: what it writes reaches the
// caller; a copy that crashes, or that goes silent, counts as failed and
// never holds the caller longer than its silence.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/isolated_run.h"

namespace {

void tell(int out, const char* text) { platform::tellFromIsolated(out, text, std::strlen(text)); }

void echoInput(const char* input, int out) { tell(out, input); }

// A real memory fault, as a damaged table brings: it recurs after any
// handler that returns (a raised signal would not).
void crashAfterOneLine(const char*, int out) {
    tell(out, "1\n");
    volatile std::uintptr_t nowhere = 16;  // read at run time: no warning of a bad constant address
    *reinterpret_cast<volatile int*>(nowhere) = 1;
}

void silentAfterOneLine(const char*, int out) {
    tell(out, "1\n");
    for (;;) pause();
}

struct Case {
    const char* name;
    platform::IsolatedWork work;
    bool returned;
    const char* said;
};

}  // namespace

TEST(IsolatedRun, WhatTheCopySaidAndHowItEnded) {
    const Case cases[] = {
        {"returns", echoInput, true, "0\n1\ndone\n"},
        {"crashes", crashAfterOneLine, false, "1\n"},
        {"goes silent", silentAfterOneLine, false, "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::runIsolated("test", c.work, "0\n1\ndone\n", buffer, sizeof buffer, 300), c.returned);
        EXPECT_STREQ(buffer, c.said);
        // A bound far above the silence, for a loaded machine: the copy
        // must have been ended, not waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
    // More than the buffer holds: cut, and still ended with a 0.
    char small[4];
    EXPECT_TRUE(platform::runIsolated("test", echoInput, "0\n1\ndone\n", small, sizeof small, 300));
    EXPECT_STREQ(small, "0\n1");
}
