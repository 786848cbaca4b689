// Comparison methods and operators of DataFrame.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_compare(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
