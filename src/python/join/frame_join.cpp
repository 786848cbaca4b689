// DataFrame.join.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_join(FrameClass&) {}

}  // namespace qv::py
