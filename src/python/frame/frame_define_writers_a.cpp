#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_writers_a(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
