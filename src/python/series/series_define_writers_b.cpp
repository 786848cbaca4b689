#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_writers_b(SeriesClass& cls) { (void)cls; }

}  // namespace qv::py
