#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_setitem(SeriesClass& cls) { (void)cls; }

}  // namespace qv::py
