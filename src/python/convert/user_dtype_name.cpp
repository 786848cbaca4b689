#include "python/convert/user_dtype_name.h"

#include <vector>

#include "frame/model/column_labels.h"
#include "python/args/dtype_args.h"

namespace qv::py {

std::string user_dtype_name(const columnar::Column& column) { return column_dtype_name(column); }

frame::DataFrame restore_column_labels(frame::DataFrame frame, std::span<const types::IndexLabel> labels) {
  std::vector<types::IndexLabel> matched;
  for (const types::IndexLabel& label : labels) {
    if (frame::frame_column(frame, types::label_to_string(label)) != nullptr) matched.push_back(label);
  }
  if (!matched.empty()) frame::merge_column_label_map(frame.columns, matched);
  return frame;
}

}  // namespace qv::py
