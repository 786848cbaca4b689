#include "frame/select/frame_asof_row.h"

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"

namespace qv::frame {

Series frame_asof_row(const DataFrame& frame, const types::IndexLabel& label,
                      const std::optional<std::vector<std::string>>& subset) {
  const auto names = frame_column_names(frame);
  std::vector<const Column*> checked;
  if (subset) {
    for (const std::string& name : *subset) {
      const Column* c = frame_column(frame, name);
      if (!c) throw FrameError::compatibility_rejected(fmt::format("column '{}' not found", name), ErrorCategory::KeyError);
      checked.push_back(c);
    }
  } else {
    for (std::uint64_t i = 0; i < names.size(); ++i) checked.push_back(frame_column_at(frame, i));
  }
  const auto row_labels = index::index_values_slice(frame.index);
  std::optional<std::uint64_t> found;
  for (std::uint64_t p = row_labels.size(); p-- > 0;) {
    if (types::label_cmp(row_labels[p], label) > 0) continue;
    bool complete = true;
    for (const Column* c : checked) {
      const types::Scalar* v = c ? columnar::column_value_at(*c, p) : nullptr;
      if (!v || v->is_missing()) {
        complete = false;
        break;
      }
    }
    if (complete) {
      found = p;
      break;
    }
  }
  std::vector<types::IndexLabel> labels;
  std::vector<types::Scalar> values;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    labels.push_back(frame_column_label(frame, names[i]));
    const Column* c = frame_column_at(frame, i);
    const types::Scalar* v = found && c ? columnar::column_value_at(*c, *found) : nullptr;
    values.push_back(v ? *v : types::Scalar::null(types::NullKind::NaN));
  }
  return series_new(index::label_name_from_label(label), index::index_new(std::move(labels)),
                    columnar::column_from_scalars(std::move(values)));
}

}  // namespace qv::frame
