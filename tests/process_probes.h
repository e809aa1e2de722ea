// What the process tests look at from outside the engine: a child's command
// line, the engine's shared area mapped as its processes map it, and a
// freezer control group to freeze a process in.
#pragma once

#include <string>
#include <vector>

#include "smp/shared_layout.h"

namespace testing_support {

// The words of /proc/<pid>/cmdline.
std::vector<std::string> commandLine(int pid);

// The engine's shared area of sharedId, mapped for the object's lifetime;
// area stays null when there is none.
class MappedArea {
public:
    explicit MappedArea(int sharedId);
    ~MappedArea();
    MappedArea(const MappedArea&) = delete;
    MappedArea& operator=(const MappedArea&) = delete;

    smp::ProcessSlot& slot(int i) { return area->slots[i]; }
    // The pid a child shows once it is ready, 0 before.
    int readyPid(int slot) const;
    bool active(int slot) const;

    smp::SharedArea* area = nullptr;
};

// A control group of the freezer in which a process can be frozen as a
// container manager freezes one: it neither runs nor shows as stopped.
// Thawed and removed at the end, its tasks given back to the root group.
class FreezerGroup {
public:
    FreezerGroup();
    ~FreezerGroup();
    FreezerGroup(const FreezerGroup&) = delete;
    FreezerGroup& operator=(const FreezerGroup&) = delete;

    bool freeze(int pid);
    void thaw();
    bool usable = false;

private:
    bool write(const std::string& file, const std::string& text);
    std::string dir;
};

}  // namespace testing_support
