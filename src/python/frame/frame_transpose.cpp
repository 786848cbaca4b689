#include "python/frame/frame_transpose.h"

#include <utility>

#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/reshape/frame_transpose.h"
#include "index/multi_index.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "types/index_label.h"

namespace qv::py {

frame::DataFrame py_frame_transpose(const frame::DataFrame& frame) {
  frame::DataFrame result = [&] {
    try {
      return frame::frame_transpose(frame);
    } catch (const qv::Error& e) {
      raise_value_error(frame::frame_error_display(e));
    }
  }();
  if (const index::MultiIndex* row_mi = frame::frame_row_multiindex(frame))
    result = frame_relabel_axes(std::move(result), index::multiindex_clone(*row_mi));
  if (frame.column_multiindex) {
    try {
      result = frame::frame_with_row_multiindex(std::move(result), index::multiindex_clone(*frame.column_multiindex));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return result;
}

}  // namespace qv::py
