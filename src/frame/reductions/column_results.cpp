#include "frame/reductions/column_results.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/select/column_take.h"
#include "index/index_build.h"

namespace qv::frame {
namespace {
namespace column_results_local {

using types::DType;
using types::DTypeKind;
using types::IndexLabel;

// The frame's column range when `labels` are all its columns in order, by label_eq.
std::optional<index::RangeSpan> range_of_all_columns(const DataFrame& frame, const std::vector<IndexLabel>& labels) {
  const std::optional<index::RangeSpan> range = frame_column_range(frame);
  if (!range || labels.size() != column_labels_len(frame.columns)) return std::nullopt;
  // frame_column_range has checked every label lies on the range without overflow.
  std::uint64_t value = static_cast<std::uint64_t>(range->start);
  for (const IndexLabel& label : labels) {
    if (!types::label_eq(label, IndexLabel::int64(static_cast<std::int64_t>(value)))) return std::nullopt;
    value += static_cast<std::uint64_t>(range->step);
  }
  return range;
}

Series build(const DataFrame& frame, std::string_view name, std::vector<IndexLabel> labels, Column values) {
  const std::optional<index::RangeSpan> range = range_of_all_columns(frame, labels);
  Index index = range ? index::range_index_from_parts(range->start, range->stop, range->step)
                      : index::index_new(std::move(labels));
  Series series = series_new_named_str(name, std::move(index), std::move(values));
  return row_multiindex_from_columns(frame, std::move(series));
}

}  // namespace column_results_local
}  // namespace

Series series_over_columns(const DataFrame& frame, std::string_view name, std::vector<types::IndexLabel> labels,
                           std::vector<types::Scalar> values) {
  // The column's error comes before the length check, as series_from_vectors orders them.
  Column column = columnar::column_from_scalars(std::move(values));
  return column_results_local::build(frame, name, std::move(labels), std::move(column));
}

Series series_over_columns(const DataFrame& frame, std::string_view name, std::vector<types::IndexLabel> labels,
                           Column values) {
  return column_results_local::build(frame, name, std::move(labels), std::move(values));
}

Series series_over_columns_from_scalars(const DataFrame& frame, std::vector<types::IndexLabel> labels,
                                        std::vector<types::Scalar> values) {
  return series_over_columns(frame, "", std::move(labels), std::move(values));
}

types::DType selection_dtype(const Column& column) {
  types::DType dtype = columnar::column_dtype(column);
  switch (dtype.kind()) {
    case types::DTypeKind::BoolNullable:
      return types::DType(types::DTypeKind::Bool);
    case types::DTypeKind::Int64Nullable:
      return types::DType(types::DTypeKind::Int64);
    case types::DTypeKind::Float64Nullable:
      return types::DType(types::DTypeKind::Float64);
    case types::DTypeKind::Bool:
      return columnar::column_any_missing(column) ? types::DType(types::DTypeKind::Utf8) : dtype;
    default:
      return dtype;
  }
}

DataFrame select_columns_by_dtypes(const DataFrame& frame, std::span<const types::DType> include,
                                   std::span<const types::DType> exclude) {
  const std::uint64_t count = frame_shape(frame).second;
  std::vector<std::uint64_t> kept;
  kept.reserve(count);
  for (std::uint64_t j = 0; j < count; ++j) {
    const Column* column = frame_column_at(frame, j);
    if (column == nullptr) continue;
    const types::DType dtype = selection_dtype(*column);
    const auto listed = [&dtype](std::span<const types::DType> list) {
      return std::find(list.begin(), list.end(), dtype) != list.end();
    };
    if ((include.empty() || listed(include)) && !listed(exclude)) kept.push_back(j);
  }
  if (kept.empty()) {
    DataFrame out = inherit_column_metadata(frame_from_column_map(index::index_clone(frame.index), ColumnMap{}), frame);
    out.allows_duplicate_labels = frame.allows_duplicate_labels;
    return out;
  }
  return frame_take_columns(frame, kept);
}

}  // namespace qv::frame
