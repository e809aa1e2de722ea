// The copy of the root a search keeps so that an abort can undo, at once,
// every move the abandoned search had made: the root record, the
// placement, the key history and the killers of the first plies.
#pragma once

namespace search {

void saveRootSnapshot();

// Puts the root back as saved and makes it the current record.
void restoreRootSnapshot();

}  // namespace search
