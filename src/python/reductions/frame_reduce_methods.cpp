// DataFrame sum, prod, product, mean, median, min and max.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_reductions(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
