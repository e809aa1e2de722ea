// The table files a folder list holds, counted for the load's report.
#pragma once

namespace search::tb {

// Tables of up to seven men: 1,511 material balances, each counted once.
constexpr int MaxCountedTables = 2048;

// A table file the scan found: the first folder that holds a name gives it.
struct TableFile {
    char name[12];  // "KQvKR"
    bool dtz;       // .rtbz, else .rtbw
    int men;
    char file[1024];
};

struct FolderScan {
    int wdlTables = 0;
    int dtzTables = 0;
    int largestMen = 0;       // of the WDL tables
    char problems[512] = {};  // "; "-separated; empty when every folder was read
};

// Folders separated by ':'; empty parts are skipped. The files found stay
// in scannedFiles until the next scan.
FolderScan scanFolders(const char* path);
const TableFile* scannedFiles(int& count);

}  // namespace search::tb
