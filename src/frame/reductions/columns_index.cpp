#include "frame/reductions/columns_index.h"

#include "frame/model/column_meta.h"
#include "index/index_build.h"

namespace qv::frame {

Index frame_columns_index(const DataFrame& frame) {
  if (std::optional<index::RangeSpan> range = frame_column_range(frame)) {
    return index::range_index_from_parts(range->start, range->stop, range->step);
  }
  return index::index_new(frame_column_labels(frame));
}

}  // namespace qv::frame
