// all, any, arg-extremes, value_counts, count and nunique of Series and DataFrame.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_truth_counts(SeriesClass& cls) { (void)cls; }

void define_frame_truth_counts(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
