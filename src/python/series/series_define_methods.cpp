#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_methods(SeriesClass& cls) { (void)cls; }

}  // namespace qv::py
