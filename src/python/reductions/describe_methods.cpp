// describe and quantile of Series and DataFrame.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_describe(SeriesClass& cls) { (void)cls; }

void define_frame_describe(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
