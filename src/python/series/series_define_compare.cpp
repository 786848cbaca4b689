// Rich comparison operators of Series.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_compare(SeriesClass& cls) { (void)cls; }

}  // namespace qv::py
