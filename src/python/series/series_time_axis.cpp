// Series row-index time zone and period conversions.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_time_axis(SeriesClass&) {}

}  // namespace qv::py
