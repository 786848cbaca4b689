// DataFrame.apply, map, applymap, agg, aggregate and pipe.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_apply(FrameClass&) {}

}  // namespace qv::py
