#include "eval/kpk_bitbase.h"

namespace eval {

void buildKpkBitbase() {}

}  // namespace eval
