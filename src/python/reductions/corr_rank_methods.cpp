// Correlation, covariance, rank and mode of Series and DataFrame.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_corr_rank(SeriesClass& cls) { (void)cls; }

void define_frame_corr_rank(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
