/*
 * Walks a list of folders, keeps a record of each endgame table file found there, and settles
 * which of them count as used. scanFolders empties the shared array, splits the list and hands
 * each folder to scanFolder, which filters by name, checks size and first bytes, and records
 * refused files as well as good ones. settleScan then drops DTZ files without a used WDL partner
 * and takes the counts. The array outlives the scan: a caller may clear used flags through
 * scannedFiles, but must call settleScan afterwards to bring the counts back in line.
 */
#include "tablebases/table_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/path_list.h"

namespace tb {

namespace {

namespace fs = std::filesystem;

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
    // "KQvKR" gives 4 men and 2 sides; "KQv" fails because a king is still expected, "KQ" because
    // there is only one side.
    return sides == 2 && !expectKing && count <= 7;
}

// A table's WDL and DTZ files take separate entries, hence twice the table limit.
TableFile files[2 * MaxCountedTables];
int fileCount = 0;

// Looks at refused entries too, so a refused file still hides one of the same name and kind in a
// later folder.
bool known(const char* name, bool dtz) {
    for (int i = 0; i < fileCount; i++)
        if (files[i].dtz == dtz && std::strcmp(files[i].name, name) == 0) return true;
    return false;
}

void add(const char* name, bool dtz, int men, bool used, const std::string& file) {
    if (fileCount == 2 * MaxCountedTables) return;
    TableFile& f = files[fileCount++];
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.dtz = dtz;
    f.men = men;
    f.used = used;
    std::snprintf(f.file, sizeof f.file, "%s", file.c_str());
}

// Why the prober would not use the file, or nullptr: it takes only files of
// a table's size pattern that it can open, and reads only those that start
// with their kind's magic.
const char* refusal(const std::string& file, bool dtz) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    // The size must leave 16 when divided by 64: 80 bytes pass, 100 leave 36 and are refused.
    if (error || (size & 63) != 16 || !in) return "table refused (unreadable or cut short):";
    static constexpr unsigned char wdlMagic[] = {0x71, 0xE8, 0x23, 0x5D};
    static constexpr unsigned char dtzMagic[] = {0xD7, 0x66, 0x0C, 0xA5};
    unsigned char magic[4] = {};
    in.read(reinterpret_cast<char*>(magic), sizeof magic);
    if (!in || std::memcmp(magic, dtz ? dtzMagic : wdlMagic, sizeof magic) != 0)
        return "table refused (not a table of its kind: wrong first bytes):";
    return nullptr;
}

void scanFolder(const char* folder, FolderScan& scan) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error || !fs::exists(status)) {
        noteProblem(scan, "no such folder:", folder);
        return;
    }
    if (!fs::is_directory(status)) {
        noteProblem(scan, "not a folder:", folder);
        return;
    }
    fs::directory_iterator entry(folder, error);
    if (error) {
        noteProblem(scan, "folder not readable:", folder);
        return;
    }
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string leaf = entry->path().filename().string();
        const char* name = leaf.c_str();
        const std::size_t n = leaf.size();
        // At most 16 characters less the 5 of the extension leaves 11, which with the terminator
        // exactly fills table below.
        if (n < 6 || n > 16) continue;
        const bool isWdl = std::strcmp(name + n - 5, ".rtbw") == 0;
        const bool isDtz = std::strcmp(name + n - 5, ".rtbz") == 0;
        int men = 0;
        if ((!isWdl && !isDtz) || !isTableName(name, int(n - 5), &men)) continue;
        char table[12];
        std::snprintf(table, sizeof table, "%.*s", int(n - 5), name);
        // Comes before the file is opened, so a hidden duplicate is neither read nor reported.
        if (known(table, isDtz)) continue;
        const std::string file = std::string(folder) + "/" + leaf;
        const char* why = refusal(file, isDtz);
        if (why) noteProblem(scan, why, file.c_str());
        add(table, isDtz, men, !why, file);
    }
}

}  // namespace

void noteProblem(FolderScan& scan, const char* what, const char* file) {
    // Once the text is full, used is 2047 and one byte remains, so further problems are cut off
    // without overrunning the buffer.
    const std::size_t used = std::strlen(scan.problems);
    std::snprintf(scan.problems + used, sizeof scan.problems - used, "%s%s %s", used ? "; " : "", what, file);
}

FolderScan scanFolders(const char* path) {
    FolderScan scan;
    fileCount = 0;
    const char separator = platform::pathListSeparator();
    const char* p = path;
    while (*p) {
        const char* end = std::strchr(p, separator);
        const std::size_t length = end ? std::size_t(end - p) : std::strlen(p);
        char folder[1024];
        if (length > 0 && length < sizeof folder) {
            std::memcpy(folder, p, length);
            folder[length] = 0;
            scanFolder(folder, scan);
        } else if (length > 0) {
            noteProblem(scan, "folder name too long:", "");
        }
        // With ':' as separator, "a::b" yields "a", an empty part that is skipped, then "b".
        if (!end) break;
        p = end + 1;
    }
    // Waits until every folder is read, since a DTZ file may come from an earlier folder than its
    // WDL file.
    settleScan(scan);
    return scan;
}

TableFile* scannedFiles(int& count) {
    count = fileCount;
    return files;
}

void settleScan(FolderScan& scan) {
    // Starting from zero lets this run repeatedly; the problems text is kept and only grows.
    scan.wdlTables = scan.dtzTables = scan.largestMen = 0;
    for (int i = 0; i < fileCount; i++) {
        TableFile& f = files[i];
        // DTZ files already refused are passed over, so a repeated call does not name them twice.
        if (!f.used || !f.dtz) continue;
        bool besideWdl = false;
        for (int j = 0; j < fileCount && !besideWdl; j++)
            besideWdl = files[j].used && !files[j].dtz && std::strcmp(files[j].name, f.name) == 0;
        if (!besideWdl) {
            f.used = false;
            noteProblem(scan, "table refused (no WDL table of its material):", f.file);
        }
    }
    // A separate pass, after the refusals above, so that no DTZ file dropped there is counted.
    for (int i = 0; i < fileCount; i++) {
        const TableFile& f = files[i];
        if (!f.used) continue;
        if (f.dtz) {
            scan.dtzTables++;
        } else {
            scan.wdlTables++;
            if (f.men > scan.largestMen) scan.largestMen = f.men;
        }
    }
}

bool tableUsed(const char* name, bool dtz) {
    for (int i = 0; i < fileCount; i++)
        if (files[i].used && files[i].dtz == dtz && std::strcmp(files[i].name, name) == 0) return true;
    return false;
}

}  // namespace tb
