// idxmax and idxmin of DataFrameGroupBy: the row label of each group's extreme value per
// column, with the deprecated masking of groups that hold a missing value.
#include "python/groupby/grouped_ops.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/model/column_labels.h"
#include "frame/model/set_columns.h"
#include "python/args/arg_checks.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/groupby/groupby_finish.h"
#include "python/groupby/groupby_state.h"

namespace qv::py {

namespace {
namespace groupby_arg_extreme_local {

// Per row: whether the value is missing (Null, NaN, or the NaT of a time value).
frame::Column missing_flags(const frame::Column& col) {
  const std::uint64_t rows = columnar::column_len(col);
  const types::DTypeKind kind = col.dtype().kind();
  if (kind == types::DTypeKind::Float64) {
    if (auto view = columnar::column_f64_with_validity(col); view && view->values.size() == rows) {
      std::vector<std::uint8_t> flags(rows);
      for (std::uint64_t i = 0; i < rows; ++i) {
        flags[i] = (std::isnan(view->values[i]) || !columnar::validity_is_valid(*view->validity, i)) ? 1 : 0;
      }
      return columnar::column_from_bool_vec(std::move(flags));
    }
  } else if (kind == types::DTypeKind::Int64 || kind == types::DTypeKind::Bool) {
    // Their only missing values are the masked rows.
    if (!columnar::column_has_nulls(col)) return columnar::column_from_bool_vec(std::vector<std::uint8_t>(rows, 0));
  }
  const auto values = columnar::column_values(col);
  std::vector<std::uint8_t> flags(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) flags[i] = values[i].is_missing() ? 1 : 0;
  return columnar::column_from_bool_vec(std::move(flags));
}

bool count_above_zero(const types::Scalar& v) {
  switch (v.tag()) {
    case types::ScalarTag::Float64: return v.as_f64() > 0.0;
    case types::ScalarTag::Int64: return v.as_int64() > 0;
    case types::ScalarTag::Bool: return v.as_bool();
    default: return false;
  }
}

// The column with the marked rows missing; an Int64 column becomes Float64 with NaN there.
frame::Column blank_rows(const frame::Column& col, const std::vector<bool>& blank) {
  const auto values = columnar::column_values(col);
  if (col.dtype().is(types::DTypeKind::Int64)) {
    std::vector<double> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const bool missing = blank[i] || values[i].is_missing() || !values[i].is(types::ScalarTag::Int64);
      out[i] = missing ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(values[i].as_int64());
    }
    return columnar::column_from_f64_vec_nan_scan(std::move(out));
  }
  std::vector<types::Scalar> out(values.begin(), values.end());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (blank[i]) out[i] = columnar::scalar_normalize_missing(types::Scalar::null(), col.dtype());
  }
  return columnar::column_new(col.dtype(), std::move(out));
}

// Int64 label columns that hold a missing value become Float64 (keys left alone).
frame::DataFrame int_labels_to_float(const PyDataFrameGroupBy& s, frame::DataFrame result) {
  const std::vector<std::string_view> names = frame::frame_column_names(result);
  std::vector<std::string> owned(names.begin(), names.end());
  for (const std::string& name : owned) {
    if (is_key_column(s, name)) continue;
    const frame::Column* col = frame::frame_column(result, name);
    if (col == nullptr || !col->dtype().is(types::DTypeKind::Int64) || !columnar::column_any_missing(*col)) continue;
    frame::Column cast = blank_rows(*col, std::vector<bool>(frame::frame_row_count(result), false));
    result = frame::frame_set_column_str(result, name, std::move(cast));
  }
  return result;
}

// Groups holding a missing value lose their label; true when a cell was blanked.
bool mask_missing_groups(const PyDataFrameGroupBy& grouped, frame::DataFrame& result) {
  frame::DataFrame flags = grouped.frame;
  for (const std::string& name : groupby_value_columns(grouped)) {
    const frame::Column* col = frame::frame_column(grouped.frame, name);
    if (col != nullptr) flags = frame::frame_set_column_str(flags, name, missing_flags(*col));
  }
  const PyDataFrameGroupBy flag_state = derive_groupby_state(grouped, std::move(flags));
  const frame::DataFrame counts = with_engine_errors([&] {
    const frame::FrameGrouping g = py_frame_groupby(flag_state);
    return frame::groupby_aggregate_by_name(g, "sum");
  });
  const std::uint64_t rows = frame::frame_row_count(result);
  if (frame::frame_row_count(counts) != rows) return false;
  bool masked = false;
  const std::vector<std::string_view> names = frame::frame_column_names(result);
  std::vector<std::string> owned(names.begin(), names.end());
  for (const std::string& name : owned) {
    if (is_key_column(grouped, name)) continue;
    const frame::Column* count = frame::frame_column(counts, name);
    const frame::Column* col = frame::frame_column(result, name);
    if (count == nullptr || col == nullptr) continue;
    const auto count_values = columnar::column_values(*count);
    std::vector<bool> blank(rows, false);
    bool any = false;
    for (std::uint64_t i = 0; i < rows && i < count_values.size(); ++i) {
      blank[i] = count_above_zero(count_values[i]);
      any = any || blank[i];
    }
    if (!any) continue;
    masked = true;
    result = with_engine_errors([&] { return frame::frame_set_column_str(result, name, blank_rows(*col, blank)); });
  }
  return masked;
}

}  // namespace groupby_arg_extreme_local
}  // namespace

frame::DataFrame groupby_arg_extreme(const PyDataFrameGroupBy& s, std::string_view name,
                                     std::optional<std::uint64_t> axis, std::optional<bool> skipna,
                                     std::optional<bool> numeric_only) {
  using namespace groupby_arg_extreme_local;
  refuse_unused_categories(s, name);
  const std::string call_form = fmt::format("DataFrameGroupBy.{}", name);
  reject_unsupported_kwargs(call_form, {{"axis", !axis || *axis == 0}});
  std::optional<PyDataFrameGroupBy> narrowed;
  if (numeric_only.value_or(false)) narrowed.emplace(numeric_only_state(s));
  const PyDataFrameGroupBy& grouped = narrowed ? *narrowed : s;
  frame::DataFrame result = with_engine_errors([&] {
    const frame::FrameGrouping g = py_frame_groupby(grouped);
    return name == "idxmax" ? frame::groupby_idxmax(g) : frame::groupby_idxmin(g);
  });
  if (!skipna.value_or(true) && mask_missing_groups(grouped, result)) warn_arg_extreme_na("DataFrameGroupBy", name);
  result = with_engine_errors([&] { return int_labels_to_float(s, std::move(result)); });
  return finish_grouped_result(s, std::move(result));
}

}  // namespace qv::py
