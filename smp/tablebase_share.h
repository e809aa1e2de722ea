// The tables and their settings as every process sees them: the parent
// writes what "SyzygyPath" and the probe options say into the shared
// block, each child loads the same folders at its start and follows the
// settings when it joins a search, and every process counts its hits there.
#pragma once

namespace smp {

// The parent, after a load or an option change.
void publishTablebaseSettings();

// Where this process counts its hits (the parent also sums them all).
void countTablebaseHits(int processIndex, bool isParent);

// A child at start-up: the parent's folders loaded and its settings taken.
void adoptTablebases();

// A child joining a split point: the settings as they are now.
void followTablebaseSettings();

}  // namespace smp
