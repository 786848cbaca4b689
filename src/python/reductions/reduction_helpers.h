// Small helpers with fixed contracts that the frame reduction and statistics bodies call:
// result kinds and columns, exact number order, row reads, describe's dtype names and
// values, idxmax/idxmin labels.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>
#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "frame/model/debug_render.h"
#include "frame/model/series.h"
#include "index/multi_index.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// The kind of result one column of a reduction yields.
struct ReductionKind {
  enum class Tag : std::uint8_t { Bool, Int64, Float64, Float32, Dtype, Timedelta64 };
  Tag tag = Tag::Float64;
  types::DType dtype;  // Dtype only: the dtype the result keeps

  static ReductionKind of(Tag tag) { return {tag, {}}; }
  static ReductionKind of_dtype(types::DType dtype) { return {Tag::Dtype, std::move(dtype)}; }
  friend bool operator==(const ReductionKind& a, const ReductionKind& b) {
    return a.tag == b.tag && (a.tag != Tag::Dtype || a.dtype == b.dtype);
  }
};

// One kind for all columns: all equal gives that kind; only Int64/Float64/Float32 gives
// Float64; anything else (or no kinds) none, and the caller builds an object result.
std::optional<ReductionKind> reduction_common_kind(std::span<const ReductionKind> kinds);
// The column of the kind's dtype holding the values; Float32 narrows a Float64 column.
// Throws ColumnError.
columnar::Column column_from_result_kind(const ReductionKind& kind, std::vector<types::Scalar> values);

// A Python number taken as a value.
struct NumberValue {
  enum class Kind : std::uint8_t { Bool, Int, Float };
  Kind kind = Kind::Int;
  bool b = false;
  __int128 i = 0;
  double f = 0.0;

  static NumberValue boolean(bool v) { return {Kind::Bool, v, 0, 0.0}; }
  static NumberValue integer(__int128 v) { return {Kind::Int, false, v, 0.0}; }
  static NumberValue floating(double v) { return {Kind::Float, false, 0, v}; }
};
// Exact order: integers and floats compare without rounding either to the other; NaN is
// unordered.
std::partial_ordering number_partial_cmp(const NumberValue& a, const NumberValue& b);

// True for a Null or plain-text Utf8 column (not the string dtype) and for a Bool column
// with a missing value. A position past the columns panics.
bool column_presents_as_object(std::span<const columnar::Column> columns, std::uint64_t position);
bool column_presents_as_object(const frame::DataFrame& frame, std::uint64_t position);

// Panics with the standard out-of-bounds text.
[[noreturn]] void panic_position_out_of_bounds(std::uint64_t position, std::uint64_t len);

// The entries at the positions, in position order; a position past the entries panics.
template <class T>
std::vector<T> gather_at_positions(std::span<const std::uint64_t> positions, std::span<const T> entries) {
  std::vector<T> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    if (p >= entries.size()) panic_position_out_of_bounds(p, entries.size());
    out.push_back(entries[p]);
  }
  return out;
}
// The text-view form: views of the texts at the positions.
std::vector<std::string_view> gather_at_positions(std::span<const std::uint64_t> positions,
                                                  std::span<const std::string> texts);

// A Series named `name` over the labels, its dtype inferred from the values. Throws
// ColumnError, or FrameError LengthMismatch for unequal lengths.
frame::Series series_from_reduction(std::string_view name, std::vector<types::IndexLabel> labels,
                                    std::vector<types::Scalar> values);

// The debug form of a value in messages: "Int64(5)", "Datetime64(1704067200000000000)".
using frame::scalar_debug_text;

// A Utf8 result holds the extreme row's position: it becomes the tuple of that row's labels
// (an Object scalar); other values are returned as they are. ValueError "no column at
// position {}" for a text that is no non-negative decimal integer.
types::Scalar idx_extreme_label_value(const types::Scalar& value, const index::MultiIndex& rows);

// A store of the names, each taking (a copy of) the next column of the frame from `start`
// upward below `end`; names left when the positions run out are dropped.
frame::ColumnStore column_store_from_names(std::span<const std::string> names, const frame::DataFrame& frame,
                                           std::uint64_t start, std::uint64_t end);

// describe's include/exclude item as a normalised dtype name; TypeError "data type '{}' not
// understood" outside the vocabulary.
std::string describe_dtype_name(nb::handle item);

// Per statistic name: the column's value at the row the map gives it, or float NaN.
using StatRowMap = absl::flat_hash_map<std::string, std::uint64_t>;
std::vector<nb::object> describe_stat_values(std::span<const std::string> names, const StatRowMap& rows,
                                             const columnar::Column& column);

// The values at `row` of the named columns (first bearer of each name), in name order; an
// unknown name or a row past a column panics.
std::vector<types::Scalar> row_values_of_named_columns(const frame::DataFrame& frame,
                                                       std::span<const std::string> names, std::uint64_t row);
std::vector<types::Scalar> row_values_of_columns(std::span<const columnar::Column> columns, std::uint64_t row);
// The quantile of one row's values at q (series_quantile over a default index).
types::Scalar row_quantile(std::vector<types::Scalar> values, double q, std::string_view interpolation);

}  // namespace qv::py
