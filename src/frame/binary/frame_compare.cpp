#include "frame/binary/frame_compare.h"

#include <fmt/format.h>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "columnar/compare/column_compare.h"
#include "columnar/gather/gather.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/constant_columns.h"
#include "columnar/storage/validity.h"
#include "frame/binary/categorical_compare.h"
#include "frame/binary/compare_helpers.h"
#include "frame/binary/frame_align.h"
#include "frame/binary/frame_maps.h"
#include "frame/binary/series_compare.h"
#include "frame/model/column_select.h"
#include "index/alignment.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "types/scalar_convert.h"

namespace qv::frame {

using types::Scalar;
using types::ScalarTag;

namespace {
namespace frame_compare_local {

// Same rows and columns compare column-parallel from this many cells.
constexpr std::uint64_t kParallelCells = 1048576;

constexpr std::string_view kDuplicateLabels = "cannot reindex on an axis with duplicate labels";

const Column& column_at(const DataFrame& frame, std::uint64_t j) {
  const Column* c = frame_column_at(frame, j);
  QV_CHECK(c != nullptr, "column in bounds");
  return *c;
}

Column compare_column_with_scalar(const Column& column, const Scalar& value, CompareOp op) {
  if (!compare_op_is_equality(op) && column.categories() != nullptr)
    return column_categorical_scalar_compare(column, value, op);
  if (auto r = int64_column_against_number(column, value, op)) return std::move(*r);
  return columnar::column_compare_scalar(column, value, op);
}

// n copies of the value; an all-missing Float64 column for a missing or absent value.
Column broadcast_column(const std::optional<Scalar>& value, std::uint64_t n) {
  if (!value || value->is_missing()) return columnar::column_from_constant_f64(n, std::nan(""));
  switch (value->tag()) {
    case ScalarTag::Bool: return columnar::column_from_constant_bool(value->as_bool(), n);
    case ScalarTag::Int64: return columnar::column_from_constant_i64(value->as_int64(), n);
    case ScalarTag::Float64: return columnar::column_from_constant_f64(n, value->as_f64());
    default: break;
  }
  const Column one = columnar::column_from_scalars({*value});
  const std::vector<std::uint64_t> zeros(n, 0);
  return columnar::column_take(one, zeros);
}

Series column_as_series(const DataFrame& frame, std::string_view name, const Column& column) {
  return series_new(index::label_name_from_label(column_label_by_name(frame.columns, name)),
                    index::index_clone(frame.index), column);
}

// The column against one value of the Series, both on the frame's rows.
Column compare_with_value(const DataFrame& frame, std::string_view name, const Column& column,
                          const std::optional<Scalar>& value, CompareOp op) {
  Series left = column_as_series(frame, name, column);
  Series right = series_new(index::label_name_clone(left.name), index::index_clone(frame.index),
                            broadcast_column(value, frame_row_count(frame)));
  return series_compare_series(left, right, op).values;
}

bool has_repeats(std::span<const std::string_view> names) {
  absl::flat_hash_set<std::string_view> seen;
  seen.reserve(names.size());
  for (std::string_view n : names)
    if (!seen.insert(n).second) return true;
  return false;
}

bool same_names(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

ColumnStore store_of(NameList names, std::vector<Column> columns) {
  return column_store_from_parts(column_store_from_iter(names, std::move(columns)));
}

DataFrame compare_series_by_rows(const DataFrame& frame, const Series& series, CompareOp op) {
  const auto names = frame_column_names(frame);
  std::vector<Column> columns;
  columns.reserve(names.size());
  std::optional<Index> joined;
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    Series r = series_compare_series(column_as_series(frame, names[j], column_at(frame, j)), series, op);
    if (!joined) joined = std::move(r.index);
    columns.push_back(std::move(r.values));
  }
  Index index = joined ? std::move(*joined) : index::index_clone(frame.index);
  return frame_with_index_and_store(frame, std::move(index), store_of(frame_column_names_owned(frame), std::move(columns)));
}

DataFrame compare_series_by_columns(const DataFrame& frame, const Series& series, CompareOp op) {
  const auto names = frame_column_names(frame);
  const auto labels = index::index_values_slice(series.index);
  std::vector<std::string> texts;
  texts.reserve(labels.size());
  for (const auto& l : labels) texts.push_back(types::label_to_string(l));
  const auto values = columnar::column_values(series.values);
  bool matching = texts.size() == names.size();
  for (std::size_t i = 0; matching && i < texts.size(); ++i) matching = texts[i] == names[i];
  if (matching) {
    std::vector<Column> columns;
    columns.reserve(names.size());
    for (std::uint64_t j = 0; j < names.size(); ++j)
      columns.push_back(compare_with_value(frame, names[j], column_at(frame, j), values[j], op));
    return frame_with_index_and_store(frame, index::index_clone(frame.index),
                                      store_of(frame_column_names_owned(frame), std::move(columns)));
  }
  // The labels have to be aligned with the column names: a repeat on either side
  // would leave a column without one counterpart.
  std::vector<std::string_view> text_views(texts.begin(), texts.end());
  if (has_repeats(names) || has_repeats(text_views))
    throw compatibility_rejected_error(std::string(kDuplicateLabels), ErrorCategory::ValueError);
  absl::flat_hash_map<std::string_view, std::uint64_t> column_of;
  for (std::uint64_t j = 0; j < names.size(); ++j) column_of.emplace(names[j], j);
  absl::flat_hash_map<std::string_view, std::uint64_t> value_of;
  for (std::uint64_t i = 0; i < texts.size(); ++i) value_of.emplace(texts[i], i);
  NameList union_names(names.begin(), names.end());
  for (const std::string& t : texts)
    if (!column_of.contains(t)) union_names.push_back(t);
  std::sort(union_names.begin(), union_names.end());
  const std::uint64_t rows = frame_row_count(frame);
  ColumnMap columns;
  for (const std::string& name : union_names) {
    std::optional<Scalar> value;
    if (auto it = value_of.find(name); it != value_of.end()) value = values[it->second];
    auto c = column_of.find(name);
    const Column column = c != column_of.end() ? column_at(frame, c->second)
                                                : columnar::column_from_constant_f64(rows, std::nan(""));
    columns.emplace(name, compare_with_value(frame, name, column, value, op));
  }
  DataFrame out = frame_new(index::index_clone(frame.index), std::nullopt, std::move(columns), std::move(union_names),
                            std::nullopt);
  const auto& series_name = series.index.name();
  if (frame.columns.name && series_name && index::label_name_eq(*frame.columns.name, *series_name))
    out.columns.name = index::label_name_clone(*frame.columns.name);
  return out;
}

// Frames whose name lists are equal pair their columns by position: each of two
// namesakes meets its own counterpart.
DataFrame compare_aligned(const DataFrame& left, const DataFrame& right, CompareOp op) {
  const auto lnames = frame_column_names(left);
  const auto rnames = frame_column_names(right);
  const bool equal_lists = same_names(lnames, rnames);
  const bool repeats = has_repeats(lnames) || has_repeats(rnames);
  if (repeats && !equal_lists)
    throw compatibility_rejected_error(std::string(kDuplicateLabels), ErrorCategory::ValueError);
  NameList result_names;
  std::pair<DataFrame, DataFrame> aligned = [&] {
    if (!repeats) return align_frame_rows(left, right, index::JoinHow::Outer);
    // Positional stand-in names keep namesakes apart through the row alignment.
    NameList stand_in;
    stand_in.reserve(lnames.size());
    for (std::uint64_t j = 0; j < lnames.size(); ++j) stand_in.push_back(std::to_string(j));
    return align_frame_rows(frame_set_column_names(left, stand_in), frame_set_column_names(right, stand_in),
                            index::JoinHow::Outer);
  }();
  if (repeats) {
    result_names.assign(lnames.begin(), lnames.end());
  } else {
    result_names = frame_column_names_owned(aligned.first);
  }
  const auto& [a, b] = aligned;
  const std::uint64_t n = column_labels_len(a.columns);
  QV_CHECK(n == column_labels_len(b.columns) && n == result_names.size(), "aligned frames share their columns");
  std::vector<Column> columns;
  columns.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) columns.push_back(compare_columns_categorical(op, column_at(a, j), column_at(b, j)));
  return frame_from_store(index::index_clone(a.index), std::nullopt, column_store_from_iter(result_names, std::move(columns)),
                          result_names, std::nullopt);
}

}  // namespace frame_compare_local
}  // namespace

namespace fcl = frame_compare_local;

DataFrame frame_compare_scalar(const DataFrame& frame, const Scalar& value, CompareOp op) {
  const std::uint64_t n = column_labels_len(frame.columns);
  std::vector<Column> columns;
  columns.reserve(n);
  for (std::uint64_t j = 0; j < n; ++j) columns.push_back(fcl::compare_column_with_scalar(fcl::column_at(frame, j), value, op));
  return frame_with_columns(frame, std::move(columns));
}

DataFrame frame_compare_series(const DataFrame& frame, const Series& series, CompareOp op, int axis) {
  if (axis == 0) return fcl::compare_series_by_rows(frame, series, op);
  if (axis == 1) return fcl::compare_series_by_columns(frame, series, op);
  throw compatibility_rejected_error(fmt::format("axis must be 0 or 1, got {}", axis), ErrorCategory::ValueError);
}

DataFrame frame_compare_frame(const DataFrame& left, const DataFrame& right, CompareOp op) {
  if (index::index_equals(left.index, right.index) &&
      fcl::same_names(frame_column_names(left), frame_column_names(right))) {
    const std::uint64_t n = column_labels_len(left.columns);
    auto columns = columnar::par_map_columns(
        n, frame_row_count(left),
        [&](std::uint64_t j) {
          return compare_columns_categorical(op, fcl::column_at(left, j), fcl::column_at(right, j));
        },
        columnar::column_fan_out::kByPosition.with_threshold(fcl::kParallelCells));
    return frame_with_columns(left, std::move(columns));
  }
  return fcl::compare_aligned(left, right, op);
}

DataFrame frame_eq(const DataFrame& left, const DataFrame& right) { return frame_compare_frame(left, right, CompareOp::Eq); }
DataFrame frame_ne(const DataFrame& left, const DataFrame& right) { return frame_compare_frame(left, right, CompareOp::Ne); }
DataFrame frame_lt(const DataFrame& left, const DataFrame& right) { return frame_compare_frame(left, right, CompareOp::Lt); }
DataFrame frame_le(const DataFrame& left, const DataFrame& right) { return frame_compare_frame(left, right, CompareOp::Le); }
DataFrame frame_gt(const DataFrame& left, const DataFrame& right) { return frame_compare_frame(left, right, CompareOp::Gt); }
DataFrame frame_ge(const DataFrame& left, const DataFrame& right) { return frame_compare_frame(left, right, CompareOp::Ge); }

}  // namespace qv::frame
