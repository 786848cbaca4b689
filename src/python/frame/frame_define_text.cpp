#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_text(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
