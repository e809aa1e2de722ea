/*
 * Maps slot numbers to processors and pins the calling thread to them. The thread's allowed mask
 * is read once, its processors are ordered with the help of the core each belongs to, and a slot
 * number then indexes that order. The queries record the mask themselves if that has not been
 * done, and pinning goes through them, so the mask is taken before a pin here can narrow it.
 * Restoring writes the recorded mask back.
 */
#include "platform/affinity.h"
#include "platform/core_rounds.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

cpu_set_t recordedMask;
bool recorded = false;
// How many entries of slotProcessor are valid; stays 0 when the mask could not be read.
int slotCount = 0;
int slotProcessor[CPU_SETSIZE];

// The smallest processor of a sibling list such as "0-1,8-9\n" (the kernel
// writes them ascending, but we do not rely on it); -1 when the text is not
// such a list.
int smallestListed(const char* text) {
    int smallest = INT_MAX;
    const char* p = text;
    for (;;) {
        if (*p < '0' || *p > '9') return -1;
        long first = 0;
        while (*p >= '0' && *p <= '9' && first < INT_MAX) first = first * 10 + (*p++ - '0');
        if (first >= INT_MAX) return -1;
        if (*p == '-') {
            p++;
            if (*p < '0' || *p > '9') return -1;
            while (*p >= '0' && *p <= '9') p++;
        }
        // The low end of a range is enough, so its high end is skipped above: "8-9,0-1" gives 8
        // first, then 0.
        if (first < smallest) smallest = int(first);
        if (*p == ',') {
            p++;
            continue;
        }
        while (*p == '\n' || *p == ' ') p++;
        return *p == 0 ? smallest : -1;
    }
}

// Which core a processor belongs to, named by its smallest sibling; -1 when
// the topology files do not tell.
int coreOf(const char* topologyDirectory, int processor) {
    // core_cpus_list is the current name; older kernels only have the other.
    for (const char* name : {"core_cpus_list", "thread_siblings_list"}) {
        char path[512];
        std::snprintf(path, sizeof path, "%s/cpu%d/topology/%s", topologyDirectory, processor, name);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char text[4096];
        std::size_t length = 0;
        for (;;) {
            // One byte stays free for the terminating zero that smallestListed relies on.
            const ssize_t n = read(fd, text + length, sizeof text - 1 - length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            length += std::size_t(n);
            if (length == sizeof text - 1) break;
        }
        close(fd);
        text[length] = 0;
        const int core = smallestListed(text);
        // A file that opens but does not parse also leads on to the second name.
        if (core >= 0) return core;
    }
    return -1;
}

}  // namespace

void orderProcessors(const int* allowed, int count, const char* topologyDirectory, int* order) {
    if (count <= 0) return;
    std::vector<int> core(static_cast<std::size_t>(count));
    for (int i = 0; i < count; i++) core[i] = coreOf(topologyDirectory, allowed[i]);
    orderByCoreRounds(allowed, core.data(), count, order);
}

void recordAllowedProcessors() {
    slotCount = 0;
    CPU_ZERO(&recordedMask);
    // Pid 0 means the calling thread. On failure recorded stays false, so the next query tries
    // again.
    recorded = sched_getaffinity(0, sizeof recordedMask, &recordedMask) == 0;
    if (!recorded) return;
    int allowed[CPU_SETSIZE];
    int count = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &recordedMask)) allowed[count++] = cpu;
    orderProcessors(allowed, count, "/sys/devices/system/cpu", slotProcessor);
    slotCount = count;
}

bool allowedSetIsNarrowed() {
    if (!recorded) recordAllowedProcessors();
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell, which counts as not narrowed.
    return online > 0 && slotCount < online;
}

int allowedProcessorCount() {
    if (!recorded) recordAllowedProcessors();
    return slotCount;
}

int processorInSlot(int slot) {
    const int count = allowedProcessorCount();
    if (count == 0) return -1;
    // Slots past the end wrap round: with 4 processors, slot 5 gives index 1, while slot -1 leaves
    // remainder -1, which becomes 3.
    const int index = slot % count;
    return slotProcessor[index < 0 ? index + count : index];
}

bool pinToProcessor(int slot) {
    const int processor = processorInSlot(slot);
    if (processor < 0) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

bool restoreAllowedProcessors() {
    if (!recorded) return false;
    return sched_setaffinity(0, sizeof recordedMask, &recordedMask) == 0;
}

}  // namespace platform
