// Merges keyed by row indexes: the labels travel as private key columns through the
// key-column merge, and the result's row index is rebuilt from them.
#include <cmath>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/model/set_columns.h"
#include "frame/reshape/reshape_axes.h"
#include "index/datetime_kernels.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "python/args/arg_checks.h"
#include "python/convert/private_names.h"
#include "python/errors/py_errors.h"
#include "python/merge/merge_args.h"
#include "types/scalar_convert.h"

namespace qv::py {

namespace {
namespace index_merge_local {

using columnar::Column;
using frame::DataFrame;
using index::Index;
using index::LabelName;
using types::IndexLabel;
using types::Scalar;

constexpr const char* kIndexKey = "__qv_merge_index_key__";
constexpr const char* kRowLabel = "__qv_merge_row_label__";

// The row labels as one column; Int64 labels go over without a label walk.
Column index_labels_column(const Index& idx) {
  if (const index::SharedI64 ints = index::index_int64_values(idx)) {
    return columnar::column_from_i64_vec(std::vector<std::int64_t>(ints->begin(), ints->end()));
  }
  std::span<const IndexLabel> labels = index::index_values_slice(idx);
  std::vector<Scalar> values;
  values.reserve(labels.size());
  for (const IndexLabel& l : labels) values.push_back(types::label_scalar(l));
  try {
    return columnar::column_from_scalars(std::move(values));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

bool names_equal(const std::optional<LabelName>& l, const std::optional<LabelName>& r) {
  return l && r && index::label_name_eq(*l, *r);
}

std::optional<LabelName> merged_index_name(const Index& left, const Index& right, std::string_view how) {
  const std::optional<LabelName>& l = left.name();
  const std::optional<LabelName>& r = right.name();
  if (index::index_is_empty(right)) return (how == "left" || how == "outer") ? l : r;
  if (index::index_is_empty(left)) return (how == "left" || how == "inner") ? l : r;
  const bool increasing =
      index::index_is_monotonic_increasing(left) && index::index_is_monotonic_increasing(right);
  const bool lu = index::index_is_unique(left);
  const bool ru = index::index_is_unique(right);
  auto by_how = [&]() -> std::optional<LabelName> {
    if (how == "right") return r;
    if (how == "left") return l;
    return names_equal(l, r) ? l : std::nullopt;
  };
  if (increasing) {
    if ((lu || ru) && index::index_equals(left, right)) return how == "right" ? r : l;
    if (lu && ru) return by_how();
    if (!lu && !ru) return l;
    return names_equal(l, r) ? l : std::nullopt;
  }
  if (lu && ru) return by_how();
  return l;
}

// The span of the first input index (left first) that is a range equal to the result.
std::optional<index::RangeSpan> range_of_equal_index(const Index& left, const Index& right, const Index& result) {
  for (const Index* side : {&left, &right}) {
    std::optional<index::RangeSpan> span = side->range_span();
    if (!span || index::index_len(*side) != index::index_len(result)) continue;
    bool equal = true;
    const std::uint64_t n = index::index_len(result);
    for (std::uint64_t i = 0; equal && i < n; ++i) {
      equal = types::label_eq(side->labels().label_at(i), result.labels().label_at(i));
    }
    if (equal) return span;
  }
  return std::nullopt;
}

DataFrame install_index(DataFrame frame, Index idx) {
  try {
    return frame::frame_set_row_index(frame, std::move(idx));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

bool value_missing(const Scalar& v) {
  if (v.is(types::ScalarTag::Float64)) return std::isnan(v.as_f64());
  return v.is_missing();
}

}  // namespace index_merge_local
}  // namespace

frame::DataFrame frame_with_index_column(const frame::DataFrame& frame, const std::string& name) {
  columnar::Column column = index_merge_local::index_labels_column(frame.index);
  try {
    return frame::frame_set_column(frame, name, std::move(column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

bool column_is_int64(const columnar::Column& column) { return column.dtype().kind() == types::DTypeKind::Int64; }

frame::DataFrame merge_index_on_index(const ParsedMerge& parsed, const frame::DataFrame& left,
                                      const frame::DataFrame& right) {
  using namespace index_merge_local;
  try {
    index::check_tz_join(left.index, right.index);
  } catch (const qv::Error&) {
    raise_type_error("Cannot join tz-naive with tz-aware DatetimeIndex");
  }
  const std::string key = untaken_column_name_in_both(left, right, kIndexKey);
  DataFrame l = frame_with_index_column(left, key);
  DataFrame r = frame_with_index_column(right, key);
  DataFrame merged = merge_on_key_columns(parsed, l, r, {key}, {key});
  DataFrame keyed = [&] {
    try {
      return frame::set_index_keys(merged, {key});
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  // The labels alone: no name, range form or zone yet.
  Index idx(keyed.index.labels());
  if (std::optional<index::RangeSpan> span = range_of_equal_index(left.index, right.index, idx)) {
    idx = index::range_index_from_parts(span->start, span->stop, span->step);
  }
  idx.set_name(merged_index_name(left.index, right.index, parsed.how_text));
  if (std::optional<std::string> tz = index::combined_tz(left.index, right.index)) {
    try {
      idx = index::index_with_tz(std::move(idx), *tz);
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }
  return install_index(std::move(keyed), std::move(idx));
}

frame::DataFrame merge_index_against_column(const ParsedMerge& parsed, const frame::DataFrame& left,
                                            const frame::DataFrame& right, bool left_is_index,
                                            const std::vector<std::string>& column_keys) {
  using namespace index_merge_local;
  if (column_keys.size() != 1) raise_not_supported("merge of an index with several column keys");
  const std::string& key = column_keys.front();
  const DataFrame& index_side = left_is_index ? left : right;
  const DataFrame& column_side = left_is_index ? right : left;
  const std::string index_key = untaken_column_name_in_both(left, right, kIndexKey);
  const std::string row_label = untaken_column_name_in_both(left, right, kRowLabel);
  DataFrame i_frame = frame_with_index_column(index_side, index_key);
  DataFrame c_frame = frame_with_index_column(column_side, row_label);
  DataFrame merged = left_is_index ? merge_on_key_columns(parsed, i_frame, c_frame, {index_key}, {key})
                                   : merge_on_key_columns(parsed, c_frame, i_frame, {key}, {index_key});
  const Column* key_col = frame::frame_column(merged, key);
  const Column* index_col = frame::frame_column(merged, index_key);
  const Column* label_col = frame::frame_column(merged, row_label);
  if (!key_col || !index_col || !label_col || key == index_key || key == row_label) {
    raise_not_supported("merge of an index with a column key");
  }
  const Column* source_key = frame::frame_column(column_side, key);
  const bool int_key = source_key && column_is_int64(*source_key);
  std::span<const Scalar> keys = columnar::column_values(*key_col);
  std::span<const Scalar> fills = columnar::column_values(*index_col);
  std::vector<Scalar> rebuilt;
  rebuilt.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Scalar v = value_missing(keys[i]) ? fills[i] : keys[i];
    if (int_key && v.is(types::ScalarTag::Float64)) {
      // Only floats inside the int64 range come back as integers; others keep their value.
      const double x = v.as_f64();
      if (std::isfinite(x) && x == std::trunc(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
        v = Scalar::int64(static_cast<std::int64_t>(x));
      }
    }
    rebuilt.push_back(std::move(v));
  }
  Column new_key = [&] {
    try {
      return columnar::column_from_scalars(std::move(rebuilt));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  std::span<const Scalar> row_values = columnar::column_values(*label_col);
  index::LabelVec labels;
  labels.reserve(row_values.size());
  for (const Scalar& v : row_values) {
    if (v.is(types::ScalarTag::Null)) {
      labels.push_back(IndexLabel::null(v.null_kind() == types::NullKind::NaT ? types::NullKind::NaT
                                                                              : types::NullKind::NaN));
    } else {
      labels.push_back(types::scalar_to_index_label(v));
    }
  }
  try {
    DataFrame out = frame::frame_set_column(merged, key, std::move(new_key));
    std::vector<std::string> kept;
    for (std::string_view name : frame::frame_column_names(out)) {
      if (name != index_key && name != row_label) kept.emplace_back(name);
    }
    out = frame::select_columns(out, kept);
    return frame::frame_set_row_index(out, index::index_new(std::move(labels)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
