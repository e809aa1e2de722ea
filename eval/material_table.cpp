#include "eval/material_table.h"

namespace eval {

void buildMaterialTable() {}

}  // namespace eval
