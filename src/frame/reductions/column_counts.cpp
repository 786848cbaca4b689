#include "frame/reductions/column_counts.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/reductions/column_results.h"
#include "types/error.h"

namespace qv::frame {

Series frame_count_columns(const DataFrame& frame) {
  const auto names = frame_column_names(frame);
  std::vector<types::IndexLabel> labels;
  std::vector<std::int64_t> counts;
  labels.reserve(names.size());
  counts.reserve(names.size());
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    const Column* column = frame_column_at(frame, j);
    if (column == nullptr) QV_PANIC("column in bounds");
    const std::uint64_t valid = columnar::validity_count_valid(column->validity());
    labels.push_back(column_label_by_name(frame.columns, names[j]));
    counts.push_back(static_cast<std::int64_t>(std::min(valid, kMax)));
  }
  return series_over_columns(frame, "", std::move(labels), columnar::column_from_i64_vec(std::move(counts)));
}

}  // namespace qv::frame
