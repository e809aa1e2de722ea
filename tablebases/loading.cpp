// Loading the folders of "SyzygyPath" and turning the options into the
// men the search probes.
#include <cstdio>
#include <cstring>

#include "tablebases/faults.h"
#include "tablebases/prober.h"
#include "tablebases/tablebases.h"
#include "tablebases/vetting.h"

namespace tb {

namespace {

char path[4096] = "";
bool suspended = false;

}  // namespace

bool available() {
#ifdef ZORV_HAS_TABLEBASES
    return true;
#else
    return false;
#endif
}

void applyOptions() {
    // The prober frees its tables for an empty path but leaves its size
    // as it was.
    largest = path[0] ? prober::largestLoaded() : 0;
    if (largest > 7) largest = 7;
    const int men = largest < options.probeLimit ? largest : options.probeLimit;
    // Two men are the kings alone: nothing to probe.
    probeMen = suspended || tooManyFaults() || men < 3 ? 0 : men;
}

void setSuspended(bool value) {
    suspended = value;
    applyOptions();
}

const char* loadedPath() { return path; }

bool isIsolatedEntry(const char* entry) { return std::strcmp(entry, VettingEntry) == 0; }

int serveIsolated(const char* entry) { return isIsolatedEntry(entry) ? serveVetting() : 2; }

FolderScan load(const char* newPath, bool vetFirst) {
    FolderScan scan;
    if (std::strcmp(newPath, "<empty>") == 0) newPath = "";
    // newPath may be the path loaded now.
    char folders[sizeof path];
    std::snprintf(folders, sizeof folders, "%s", newPath);
    std::snprintf(path, sizeof path, "%s", folders);
    if (available()) {
        forgetFaults();
        if (path[0]) {
            scan = scanFolders(folders);
            // What the other processes load, and what the reports name.
            std::snprintf(path, sizeof path, "%s", pathToLoad(folders, scan, vetFirst));
        } else if (vetFirst) {
            removeLinkFolder();
        }
        // An empty path frees what was loaded.
        if (!prober::init(path))
            std::snprintf(scan.problems, sizeof scan.problems, "the tables of %.400s could not be loaded", path);
    }
    applyOptions();
    return scan;
}

}  // namespace tb
