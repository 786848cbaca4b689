// pivot, melt, get_dummies, from_dummies and lreshape as module functions, and
// DataFrame.pivot and DataFrame.melt.
#include "python/frame/frame_class.h"
#include "python/module/combine_functions.h"

namespace qv::py {

std::span<const PyMethodDef> reshape_function_defs() { return {}; }

void define_frame_pivot_melt(FrameClass&) {}

}  // namespace qv::py
