// round of DataFrame.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_round(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
