// The compiler the engine was built with, for "zorv --version" and a
// user's report. Header only: the same on every system.
#pragma once

namespace platform {

inline const char* compilerName() {
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "g++ " __VERSION__;
#elif defined(_MSC_VER)
#define ZORV_TEXT_OF(x) #x
#define ZORV_TEXT(x) ZORV_TEXT_OF(x)
    return "MSVC " ZORV_TEXT(_MSC_FULL_VER);
#else
    return "an unknown compiler";
#endif
}

}  // namespace platform
