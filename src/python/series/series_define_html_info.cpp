#include "python/frame/frame_class.h"

namespace qv::py {

void define_series_html_info(SeriesClass& cls) { (void)cls; }

}  // namespace qv::py
