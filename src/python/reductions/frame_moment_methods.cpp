// DataFrame std, var, sem, skew, kurt and kurtosis.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_moments(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
