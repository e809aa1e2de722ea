// The table files a folder list holds, counted for the load's report.
#pragma once

namespace search::tb {

// Tables of up to seven men: 1,511 material balances, each counted once.
constexpr int MaxCountedTables = 2048;

struct FolderScan {
    int wdlTables = 0;
    int dtzTables = 0;
    int largestMen = 0;       // of the WDL tables
    char problems[512] = {};  // "; "-separated; empty when every folder was read
};

// Folders separated by ':'; empty parts are skipped.
FolderScan scanFolders(const char* path);

}  // namespace search::tb
