#include "platform/affinity.h"
#include "platform/core_rounds.h"

#include <windows.h>

#include <vector>

namespace platform {

// Masks of the processor group the process runs in, at most 64 processors:
// what a process sees without asking for more groups. Pinning sets the
// whole process's mask, so that, as the shared header says, a process
// started while we are pinned inherits the one processor.
namespace {

constexpr int MaxProcessors = 64;

DWORD_PTR recordedMask = 0;
DWORD_PTR systemMask = 0;
bool recorded = false;
int slotCount = 0;
int slotProcessor[MaxProcessors];

// The mask of logical processors of the core each processor belongs to.
std::vector<ULONG_PTR> coreMasks() {
    std::vector<ULONG_PTR> cores;
    DWORD length = 0;
    GetLogicalProcessorInformation(nullptr, &length);
    if (length == 0) return cores;
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> info(length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
    length = DWORD(info.size() * sizeof info[0]);
    if (!GetLogicalProcessorInformation(info.data(), &length)) return cores;
    for (DWORD i = 0; i < length / sizeof info[0]; i++)
        if (info[i].Relationship == RelationProcessorCore) cores.push_back(info[i].ProcessorMask);
    return cores;
}

int coreOf(const std::vector<ULONG_PTR>& cores, int processor) {
    for (std::size_t c = 0; c < cores.size(); c++)
        if (cores[c] >> processor & 1) return int(c);
    return -1;
}

}  // namespace

// The topology comes from the system here; the folder is the Linux form's.
void orderProcessors(const int* allowed, int count, const char*, int* order) {
    if (count <= 0) return;
    const std::vector<ULONG_PTR> cores = coreMasks();
    std::vector<int> core(static_cast<std::size_t>(count));
    for (int i = 0; i < count; i++)
        core[i] = allowed[i] >= 0 && allowed[i] < MaxProcessors ? coreOf(cores, allowed[i]) : -1;
    orderByCoreRounds(allowed, core.data(), count, order);
}

void recordAllowedProcessors() {
    slotCount = 0;
    recorded = GetProcessAffinityMask(GetCurrentProcess(), &recordedMask, &systemMask) != 0;
    if (!recorded) return;
    int allowed[MaxProcessors];
    int count = 0;
    for (int cpu = 0; cpu < MaxProcessors; cpu++)
        if (recordedMask >> cpu & 1) allowed[count++] = cpu;
    orderProcessors(allowed, count, "", slotProcessor);
    slotCount = count;
}

bool allowedSetIsNarrowed() {
    if (!recorded) recordAllowedProcessors();
    return recorded && slotCount < __builtin_popcountll(static_cast<unsigned long long>(systemMask));
}

int allowedProcessorCount() {
    if (!recorded) recordAllowedProcessors();
    return slotCount;
}

int processorInSlot(int slot) {
    const int count = allowedProcessorCount();
    if (count == 0) return -1;
    const int index = slot % count;
    return slotProcessor[index < 0 ? index + count : index];
}

bool pinToProcessor(int slot) {
    const int processor = processorInSlot(slot);
    if (processor < 0) return false;
    return SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR(1) << processor) != 0;
}

bool restoreAllowedProcessors() {
    if (!recorded) return false;
    return SetProcessAffinityMask(GetCurrentProcess(), recordedMask) != 0;
}

}  // namespace platform
