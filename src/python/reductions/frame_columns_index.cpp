#include "python/reductions/frame_columns_index.h"

#include "frame/reductions/columns_index.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::py {

index::Index py_frame_columns_index(const frame::DataFrame& frame) {
  index::Index out = frame::frame_columns_index(frame);
  out.set_name(frame.columns.name);
  if (frame.columns.tz) {
    try {
      out = index::index_with_tz(std::move(out), *frame.columns.tz);
    } catch (const qv::Error&) {
      // Labels that are not instants keep no zone.
    }
  }
  return out;
}

}  // namespace qv::py
