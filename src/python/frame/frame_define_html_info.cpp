#include "python/frame/frame_class.h"

namespace qv::py {

void define_frame_html_info(FrameClass& cls) { (void)cls; }

}  // namespace qv::py
