// wide_to_long as a module function and DataFrame.stack, unstack and explode.
#include "python/frame/frame_class.h"
#include "python/module/combine_functions.h"

namespace qv::py {

std::span<const PyMethodDef> long_function_defs() { return {}; }

void define_frame_stacking(FrameClass&) {}

}  // namespace qv::py
