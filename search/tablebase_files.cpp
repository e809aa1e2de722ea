// What the folders of a "SyzygyPath" hold, for the line that reports a
// load: tables counted by name once each (the prober takes a name from the
// first folder that has it), and every folder that cannot be read named.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "search/tablebase_files.h"
#include "platform/path_list.h"

namespace search::tb {

namespace {

// "KQvKR" and the like: a king first on each side, then at most five more
// men of the kinds the tables know; the men counted into *men.
bool isTableName(const char* name, int length, int* men) {
    int count = 0, sides = 0;
    bool expectKing = true;
    for (int i = 0; i < length; i++) {
        const char c = name[i];
        if (expectKing) {
            if (c != 'K') return false;
            expectKing = false;
            count++;
            sides++;
        } else if (c == 'v') {
            if (sides != 1) return false;
            expectKing = true;
        } else if (std::strchr("QRBNP", c)) {
            count++;
        } else {
            return false;
        }
    }
    *men = count;
    return sides == 2 && !expectKing && count <= 7;
}

TableFile files[2 * MaxCountedTables];
int fileCount = 0;

bool add(const char* name, bool dtz, int men, const char* file) {
    for (int i = 0; i < fileCount; i++)
        if (files[i].dtz == dtz && std::strcmp(files[i].name, name) == 0) return false;
    if (fileCount == 2 * MaxCountedTables) return false;
    TableFile& f = files[fileCount++];
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.dtz = dtz;
    f.men = men;
    std::snprintf(f.file, sizeof f.file, "%s", file);
    return true;
}

void note(FolderScan& scan, const char* text, const char* folder) {
    const std::size_t used = std::strlen(scan.problems);
    std::snprintf(scan.problems + used, sizeof scan.problems - used, "%s%s %s", used ? "; " : "", text, folder);
}

}  // namespace

FolderScan scanFolders(const char* path) {
    FolderScan scan;
    fileCount = 0;
    const char* p = path;
    while (*p) {
        const char* end = std::strchr(p, platform::PathListSeparator);
        const std::size_t length = end ? std::size_t(end - p) : std::strlen(p);
        char folder[1024];
        if (length > 0 && length < sizeof folder) {
            std::memcpy(folder, p, length);
            folder[length] = 0;
            struct stat info{};
            DIR* dir = nullptr;
            if (stat(folder, &info) != 0)
                note(scan, "no such folder:", folder);
            else if (!S_ISDIR(info.st_mode))
                note(scan, "not a folder:", folder);
            else if (!(dir = opendir(folder)))
                note(scan, "folder not readable:", folder);
            while (dir) {
                const dirent* entry = readdir(dir);
                if (!entry) break;
                const char* name = entry->d_name;
                const std::size_t n = std::strlen(name);
                if (n < 6 || n > 16) continue;
                const bool isWdl = std::strcmp(name + n - 5, ".rtbw") == 0;
                const bool isDtz = std::strcmp(name + n - 5, ".rtbz") == 0;
                int men = 0;
                if ((!isWdl && !isDtz) || !isTableName(name, int(n - 5), &men)) continue;
                char file[1100];
                std::snprintf(file, sizeof file, "%s/%s", folder, name);
                struct stat fileInfo{};
                // The prober takes only files of a table's size pattern that it can open.
                if (stat(file, &fileInfo) != 0 || (fileInfo.st_size & 63) != 16 || access(file, R_OK) != 0) {
                    note(scan, "table refused (unreadable or cut short):", file);
                    continue;
                }
                char table[12];
                std::snprintf(table, sizeof table, "%.*s", int(n - 5), name);
                if (!add(table, isDtz, men, file)) continue;
                if (isWdl) {
                    scan.wdlTables++;
                    if (men > scan.largestMen) scan.largestMen = men;
                } else {
                    scan.dtzTables++;
                }
            }
            if (dir) closedir(dir);
        } else if (length > 0) {
            note(scan, "folder name too long:", "");
        }
        if (!end) break;
        p = end + 1;
    }
    return scan;
}

const TableFile* scannedFiles(int& count) {
    count = fileCount;
    return files;
}

}  // namespace search::tb
