// numpy's ufunc protocol and clip of Series.
#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_ufunc_clip(SeriesClass& cls) { (void)cls; }

}  // namespace qv::py
