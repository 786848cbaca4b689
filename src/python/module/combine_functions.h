// The module functions that combine and reshape tables, one list per family; each list
// is static for the life of the process and installed by the module body.
#pragma once

#include <Python.h>

#include <span>

namespace qv::py {

std::span<const PyMethodDef> merge_function_defs();    // merge, merge_asof, merge_ordered
std::span<const PyMethodDef> concat_function_defs();   // concat
std::span<const PyMethodDef> pivot_function_defs();    // pivot_table, crosstab
std::span<const PyMethodDef> reshape_function_defs();  // pivot, melt, get_dummies, from_dummies, lreshape
std::span<const PyMethodDef> long_function_defs();     // wide_to_long

}  // namespace qv::py
