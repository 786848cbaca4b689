// combine, combine_first, update and compare of Series.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_combine(SeriesClass& cls) { (void)cls; }

}  // namespace qv::py
