#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_writers_b(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
