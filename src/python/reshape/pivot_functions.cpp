// pivot_table and crosstab as module functions and DataFrame.pivot_table.
#include "python/frame/frame_class.h"
#include "python/module/combine_functions.h"

namespace qv::py {

std::span<const PyMethodDef> pivot_function_defs() { return {}; }

void define_frame_pivot_table(FrameClass&) {}

}  // namespace qv::py
