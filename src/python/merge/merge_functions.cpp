// merge, merge_asof and merge_ordered as module functions and DataFrame.merge.
#include "python/frame/frame_class.h"
#include "python/module/combine_functions.h"

namespace qv::py {

std::span<const PyMethodDef> merge_function_defs() { return {}; }

void define_frame_merge(FrameClass&) {}

}  // namespace qv::py
