// Work that may crash, done in a copy of this process: a table file the
// engine did not write is first opened there, so that one that breaks the
// code reading it takes only the copy down.
#pragma once

#include <cstddef>

namespace platform {

// Work a copy can do from a text alone: where the system cannot copy a
// running process, the copy is this program started anew, and all it has
// of the work is input. What it writes to out reaches the caller.
using IsolatedWork = void (*)(const char* input, int out);

// Runs work(input, out) in a copy of this process (a fork, or the program
// started as "<program> isolated <entry>", which the program hands to
// serveIsolated), with its standard output and error going nowhere; what
// it writes to out lands in buffer (up to capacity - 1 bytes, then a 0).
// The copy is ended when it writes nothing for silenceMs. True when it
// returned from work; false when it crashed, was ended, or could not start.
bool runIsolated(const char* entry, IsolatedWork work, const char* input, char* buffer, std::size_t capacity,
                 int silenceMs);
// In the program started for such work: reads the input to the end of
// standard input and runs work on it, out being standard output. Returns
// the exit status for the program to end with.
int serveIsolated(IsolatedWork work);
// For work inside such a copy: writes length bytes of text to out; false
// when they did not all go.
bool tellFromIsolated(int out, const char* text, std::size_t length);
// For work inside such a copy: makes the allocator walk what it holds, so
// that a damaged heap ends the copy here rather than later (nothing where
// the allocator offers no such walk).
void walkHeap();

// A new folder only this user may enter, under the system's temporary
// folder, its name from prefix; false when none could be made.
bool makePrivateFolder(const char* prefix, char* path, std::size_t capacity);
// A link named name in folder to the file target (made absolute).
bool linkInto(const char* folder, const char* name, const char* target);
// Removes the links in folder and the folder.
void removeFolderOfLinks(const char* folder);

}  // namespace platform
