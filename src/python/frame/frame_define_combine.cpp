// combine, update and compare of DataFrame.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_combine(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
