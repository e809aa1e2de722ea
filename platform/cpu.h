// Processor facts: the population-count capability and the number of
// processors this process may run on.
#pragma once

namespace platform {

// CPUID leaf 1, ECX bit 23.
bool hasPopcntInstruction();

// Processors in this process's affinity set (not all of the machine's), at least 1.
int availableProcessors();

}  // namespace platform
