/*
 * Keeps a fixed list of the materials whose probes faulted, and has probing turned off once that
 * list is full.
 */
#include "tablebases/faults.h"

#include "tablebases/tablebases.h"

namespace tb {

namespace {

constexpr int MaxFaultedMaterials = 64;
std::int32_t faultedMaterials[MaxFaultedMaterials];
int faultedCount = 0;
int faultsTold = 0;

}  // namespace

bool faulted(std::int32_t material) {
    for (int i = 0; i < faultedCount; i++)
        if (faultedMaterials[i] == material) return true;
    return false;
}

void rememberFault(std::int32_t material) {
    if (faultedCount < MaxFaultedMaterials) faultedMaterials[faultedCount++] = material;
    // applyOptions asks tooManyFaults, so the 64th entry sets probeMen to 0.
    if (faultedCount == MaxFaultedMaterials) applyOptions();
}

void forgetFaults() { faultedCount = faultsTold = 0; }

bool tooManyFaults() { return faultedCount == MaxFaultedMaterials; }

// With 5 faults remembered and 3 told it returns 2, and a second call returns 0.
int takeNewFaults() {
    const int fresh = faultedCount - faultsTold;
    faultsTold = faultedCount;
    return fresh > 0 ? fresh : 0;
}

}  // namespace tb
