#include "eval/pawn_structure.h"

namespace eval {

template <board::PopCount P> void computePawnEntry(PawnEntry&) {}

template <board::PopCount P> const PawnEntry& probePawnHash() { return pawnHash[0]; }

template void computePawnEntry<board::PopCount::Portable>(PawnEntry&);
template void computePawnEntry<board::PopCount::Hardware>(PawnEntry&);
template const PawnEntry& probePawnHash<board::PopCount::Portable>();
template const PawnEntry& probePawnHash<board::PopCount::Hardware>();

}  // namespace eval
