// Every table is first opened in a copy of the process. A damaged file can
// make the prober write past what it allocated while it reads the file's
// header, which no guard undoes; in the copy that only ends the copy, and
// the file is left out of what this process loads.
#pragma once

#include "tablebases/table_files.h"

namespace tb {

// The path to load for the folders just scanned: the folders themselves
// when every file is used, else a private folder of links to the files
// that are (the prober never sees a refused file, so it has nothing to
// complain of). With vet, every table is first opened in a copy of the
// process, and one that breaks it is left out and named in the scan's
// problems. "" when the folder of links cannot be made.
const char* pathToLoad(const char* folders, FolderScan& scan, bool vet);

// The name under which the copy is started where the system cannot copy
// a running process, and the copy's work there (its exit status).
constexpr char VettingEntry[] = "vet-tables";
int serveVetting();

// Removes the folder of links, when there is one.
void removeLinkFolder();

}  // namespace tb
