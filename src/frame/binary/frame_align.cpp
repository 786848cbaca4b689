#include "frame/binary/frame_align.h"

#include "types/error.h"

namespace qv::frame {

std::pair<DataFrame, DataFrame> align_frame_rows(const DataFrame&, const DataFrame&, index::JoinHow) {
  QV_PANIC("align_frame_rows not built");
}

}  // namespace qv::frame
