// Series reductions: sum … kurtosis, count, nunique.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_reductions(SeriesClass& cls) { (void)cls; }

}  // namespace qv::py
