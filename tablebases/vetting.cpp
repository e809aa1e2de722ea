#include "tablebases/vetting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/isolated_run.h"
#include "tablebases/material_names.h"
#include "tablebases/prober.h"

namespace tb {

namespace {

// The private folder of links to the files used, while some are not.
char linkFolder[4096] = "";

// The copy's work, as text: the path to load on the first line, then a
// line "<index> <w|z> <material>" for each table to open, in the order to
// open them (by men, fewest first: a table's captures lead to tables
// already opened). The copy names each table before it opens it, so that
// the last name the parent reads is the one that broke the copy.
void vet(const char* input, int out) {
    const char* end = std::strchr(input, '\n');
    if (!end) return;
    prober::init(std::string(input, end).c_str());
    for (const char* line = end + 1; *line;) {
        int index = 0;
        char kind = 0;
        char name[16] = "";
        int consumed = 0;
        if (std::sscanf(line, "%d %c %15s%n", &index, &kind, name, &consumed) != 3) return;
        line += consumed;
        while (*line == '\n') line++;
        char said[16];
        const int n = std::snprintf(said, sizeof said, "%d\n", index);
        if (!platform::tellFromIsolated(out, said, std::size_t(n))) return;
        if (!setUpMaterial(name)) continue;
        prober::openUnguarded(kind == 'z');
        platform::walkHeap();
    }
    const char done[] = "done\n";
    platform::tellFromIsolated(out, done, sizeof done - 1);
}

// Fewer men first, and a table's WDL file before its DTZ file: each DTZ
// probe reads the WDL table too.
bool earlier(const TableFile& a, const TableFile& b) { return a.men != b.men ? a.men < b.men : !a.dtz && b.dtz; }

bool everyFileUsed() {
    int count = 0;
    const TableFile* files = scannedFiles(count);
    for (int i = 0; i < count; i++)
        if (!files[i].used) return false;
    return true;
}

// The folder of links to the files used, made afresh; "" when it cannot be.
const char* linkTheFilesUsed() {
    removeLinkFolder();
    if (!platform::makePrivateFolder("zorv-tables", linkFolder, sizeof linkFolder)) {
        linkFolder[0] = 0;
        return "";
    }
    static bool removalAtExit = false;
    if (!removalAtExit) {
        std::atexit(removeLinkFolder);
        removalAtExit = true;
    }
    int count = 0;
    const TableFile* files = scannedFiles(count);
    for (int i = 0; i < count; i++) {
        if (!files[i].used) continue;
        char name[20];
        std::snprintf(name, sizeof name, "%s%s", files[i].name, files[i].dtz ? ".rtbz" : ".rtbw");
        platform::linkInto(linkFolder, name, files[i].file);
    }
    return linkFolder;
}

// Opens the tables in copies of the process until one gets through them
// all, leaving out each file that broke one; what it loaded last is
// returned.
const char* vetTables(const char* folders, FolderScan& scan) {
    int count = 0;
    TableFile* files = scannedFiles(count);
    static int order[2 * MaxCountedTables];
    for (int i = 0; i < count; i++) order[i] = i;
    for (int i = 1; i < count; i++)
        for (int j = i; j > 0 && earlier(files[order[j]], files[order[j - 1]]); j--) {
            const int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    const char* loading = everyFileUsed() ? folders : linkTheFilesUsed();
    static char output[2 * MaxCountedTables * 6 + 16];
    static char input[4096 + 2 * MaxCountedTables * 24];
    for (int attempt = 0; attempt < 16 && loading[0]; attempt++) {
        int used = std::snprintf(input, sizeof input, "%s\n", loading);
        for (int k = 0; k < count && used > 0 && std::size_t(used) < sizeof input; k++) {
            const TableFile& f = files[order[k]];
            if (f.used)
                used += std::snprintf(input + used, sizeof input - std::size_t(used), "%d %c %s\n", order[k],
                                      f.dtz ? 'z' : 'w', f.name);
        }
        if (used <= 0 || std::size_t(used) >= sizeof input) break;
        if (platform::runIsolated(VettingEntry, vet, input, output, sizeof output, 10000) &&
            std::strstr(output, "done"))
            break;
        // The last table started is the one that broke the copy. Only whole
        // lines of digits are the copy's: whatever else reached its output
        // (a system's report of the crash) is not.
        const char* last = nullptr;
        for (const char* line = output; *line;) {
            const char* next = std::strchr(line, '\n');
            if (!next) break;
            const char* c = line;
            while (c < next && *c >= '0' && *c <= '9') c++;
            if (c > line && c == next) last = line;
            line = next + 1;
        }
        if (!last) break;
        const int bad = std::atoi(last);
        if (bad < 0 || bad >= count || !files[bad].used) break;
        files[bad].used = false;
        noteProblem(scan, "table left out (damaged):", files[bad].file);
        settleScan(scan);
        loading = linkTheFilesUsed();
    }
    return loading;
}

}  // namespace

int serveVetting() { return platform::serveIsolated(vet); }

void removeLinkFolder() {
    platform::removeFolderOfLinks(linkFolder);
    linkFolder[0] = 0;
}

const char* pathToLoad(const char* folders, FolderScan& scan, bool vet) {
    removeLinkFolder();
    if (vet && scan.wdlTables + scan.dtzTables > 0) return vetTables(folders, scan);
    if (vet && !everyFileUsed()) return linkTheFilesUsed();
    return folders;
}

}  // namespace tb
