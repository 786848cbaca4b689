// DataFrame.rolling, DataFrame.ewm and DataFrame.resample.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_windows(FrameClass&) {}

}  // namespace qv::py
