#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_text(SeriesClass& cls) { (void)cls; }

}  // namespace qv::py
