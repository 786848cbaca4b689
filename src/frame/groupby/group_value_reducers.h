// Per-group reductions over loose Scalars and the column-level gates around them,
// shared by the grouped aggregations that cannot run on typed spans.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/groupby/group_keys.h"
#include "frame/model/data_frame.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::frame {

// One Scalar per group, in group order: reduce(values) over the column's values at the
// group's rows, in row order.
template <class Reduce>
std::vector<types::Scalar> reduce_group_scalars(const Column& column, const GroupKeys& groups, Reduce reduce) {
  const std::span<const types::Scalar> values = columnar::column_values(column);
  std::vector<types::Scalar> out;
  out.reserve(groups.group_count());
  std::vector<types::Scalar> buffer;
  for (const KeyTuple& key : groups.keys) {
    const std::vector<std::uint64_t>& rows = groups.rows_of(key);
    buffer.clear();
    buffer.reserve(rows.size());
    for (const std::uint64_t r : rows) {
      QV_CHECK(r < values.size(), "index out of bounds");
      buffer.push_back(values[r]);
    }
    out.push_back(reduce(std::span<const types::Scalar>(buffer)));
  }
  return out;
}

// The texts of the Utf8 values joined in order (other values skipped); Int64 0 when
// there is no text at all.
types::Scalar concat_utf8_scalars(std::span<const types::Scalar> values);

// The product of the non-missing numbers (Bool as 0/1): Int64 while every number is an
// integer and the product stays exact, else Float64; Int64 1 for no number.
types::Scalar group_scalars_prod(std::span<const types::Scalar> values);

// The result column of one aggregated column: "sum" over an object or text column keeps
// the per-group values as an object column (concatenated texts beside Int64 0 for a
// group without text); otherwise the dtype is inferred from the values.
Column column_from_group_scalars(std::string_view name, const Column& source, std::vector<types::Scalar> values);

// Numeric aggregations refused over a text column, with the messages users know:
// "agg function failed [how->NAME,dtype->object]" for var, mean, prod and median;
// "could not convert string to float: 'TEXT'" for std, sem and skew when a text exists.
void reject_numeric_agg_on_strings(std::string_view name, const Column& column);

// Every Null-dtype column rebuilt as Float64 in place (same name and position).
DataFrame cast_null_columns_to_float64(const DataFrame& frame);

// Every name the general aggregation knows; any other fails with
// "unsupported groupby aggregation: 'NAME'".
void require_supported_agg_name(std::string_view name);

// The number of distinct non-missing values.
types::Scalar scalar_values_nunique(std::span<const types::Scalar> values);

// Missing for first/last: any Null, a NaN float, or NaT of a duration, instant or period.
bool is_missing_for_first_last(const types::Scalar& value);

}  // namespace qv::frame
