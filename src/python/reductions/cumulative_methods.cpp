// Cumulative methods, diff, shift and pct_change of Series and DataFrame.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_cumulative(SeriesClass& cls) { (void)cls; }

void define_frame_cumulative(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
