/*
 * Probes processes through the kernel: command lines from procfs, slots from an existing
 * shared-memory object, and freezing through cgroup files. Setup failures do not throw but leave
 * area null or usable false, so check these before going on. All control-group changes after
 * creation go through small text writes.
 */
#include "tests/process_probes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>

namespace testing_support {

namespace {

using Ref = std::atomic_ref<std::int32_t>;
constexpr const char* FreezerRoot = "/sys/fs/cgroup/freezer";

}  // namespace

std::vector<std::string> commandLine(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    // An empty argument stays as an empty word; an unreadable file yields no words.
    for (std::string word; std::getline(file, word, '\0');) words.push_back(word);
    return words;
}

MappedArea::MappedArea(int sharedId) {
    const std::string name = "/ZORV_SHARED_" + std::to_string(sharedId);
    // Without O_CREAT this only attaches to an area that already exists.
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0) return;
    void* block = mmap(nullptr, sizeof(smp::SharedArea), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping outlives its descriptor.
    close(fd);
    if (block != MAP_FAILED) area = static_cast<smp::SharedArea*>(block);
}

MappedArea::~MappedArea() {
    if (area) munmap(area, sizeof(smp::SharedArea));
}

// Atomic, since other processes may write the slot meanwhile; area must not be null.
int MappedArea::readyPid(int slot) const { return Ref(area->slots[slot].processId).load(); }

bool MappedArea::active(int slot) const { return Ref(area->slots[slot].active).load() != 0; }

FreezerGroup::FreezerGroup() {
    // One name per group, so that the groups of tests running side by side
    // and one after another in a process never meet.
    static int made = 0;
    dir = std::string(FreezerRoot) + "/zorv_test_" + std::to_string(getpid()) + "_" + std::to_string(made++);
    usable = ::mkdir(dir.c_str(), 0755) == 0;
}

FreezerGroup::~FreezerGroup() {
    if (!usable) return;
    thaw();
    // The tasks go back to the root group so that ours can be removed.
    std::ifstream tasks(dir + "/tasks");
    for (int pid; tasks >> pid;) {
        // The kernel takes one pid per write, hence a fresh stream for each.
        std::ofstream root(std::string(FreezerRoot) + "/tasks");
        root << pid << "\n";
    }
    // Removal fails while tasks remain, so retry for about a second (200 times 5 ms).
    for (int i = 0; i < 200 && ::rmdir(dir.c_str()) != 0; i++) usleep(5000);
}

bool FreezerGroup::freeze(int pid) {
    // Join first, then freeze; true means the writes were accepted, so poll for the frozen state.
    return usable && write("tasks", std::to_string(pid)) && write("freezer.state", "FROZEN");
}

void FreezerGroup::thaw() { write("freezer.state", "THAWED"); }

bool FreezerGroup::write(const std::string& file, const std::string& text) {
    std::ofstream out(dir + "/" + file);
    out << text << "\n";
    // Flushing makes a refusal by the kernel show in the stream's state.
    out.flush();
    return bool(out);
}

}  // namespace testing_support
