// The table files a folder list holds, and which of them the prober can
// use: each name is taken from the first folder that has it (as the prober
// does), and a file it would not use is refused and named, so that the
// load's counts tell only what probes.
#pragma once

namespace tb {

// Tables of up to seven men: 1,511 material balances, each counted once.
constexpr int MaxCountedTables = 2048;

// A table file the scan found.
struct TableFile {
    char name[12];  // "KQvKR"
    bool dtz;       // .rtbz, else .rtbw
    int men;
    bool used;      // false once refused or left out
    char file[1024];
};

struct FolderScan {
    int wdlTables = 0;        // used ones only, as dtzTables
    int dtzTables = 0;
    int largestMen = 0;       // of the WDL tables used
    char problems[2048] = {}; // "; "-separated; empty when every folder and file was fine
};

// Folders separated as the system separates a list of them (':' on
// POSIX systems); empty parts are skipped. The files found stay
// in scannedFiles until the next scan.
FolderScan scanFolders(const char* path);
TableFile* scannedFiles(int& count);

// Adds "<what> <file>" to the scan's problems.
void noteProblem(FolderScan& scan, const char* what, const char* file);
// After files were left out: every DTZ file whose WDL table is not used is
// refused too (the prober reads a DTZ table only beside its WDL table), and
// the counts are taken again.
void settleScan(FolderScan& scan);

// Whether the named material's table of the kind is among the files used.
bool tableUsed(const char* name, bool dtz);

}  // namespace tb
