// Lists of folders in one string, as a user gives "SyzygyPath" and as the
// Syzygy prober reads it.
#pragma once

namespace platform {

// What separates the folders of such a list on this system (':' on POSIX
// systems, where it cannot be part of a drive name).
char pathListSeparator();

}  // namespace platform
