#include "eval/evaluate.h"

namespace eval {

namespace {
bool useHardware = false;
}

template <board::PopCount P> void evaluate() {}

void evaluate() {
    if (useHardware) evaluate<board::PopCount::Hardware>();
    else evaluate<board::PopCount::Portable>();
}

void selectBuild(bool hardwarePopCount) { useHardware = hardwarePopCount; }

template void evaluate<board::PopCount::Portable>();
template void evaluate<board::PopCount::Hardware>();

}  // namespace eval
