// The concat module function.
#include "python/module/combine_functions.h"

namespace qv::py {

std::span<const PyMethodDef> concat_function_defs() { return {}; }

}  // namespace qv::py
