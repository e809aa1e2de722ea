// The character between the folders of a path list (the Syzygy path): ':'
// as in PATH on Unix, ';' on Windows, where ':' follows a drive letter.
#pragma once

namespace platform {

#if defined(_WIN32)
constexpr char PathListSeparator = ';';
#else
constexpr char PathListSeparator = ':';
#endif

}  // namespace platform
