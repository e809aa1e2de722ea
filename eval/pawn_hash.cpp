#include "eval/pawn_hash.h"

namespace eval {

PawnEntry pawnHash[PawnHashSize];

}  // namespace eval
