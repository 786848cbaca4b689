#include "frame/reductions/nunique.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/column_results.h"
#include "index/index.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace nunique_local {

using types::Scalar;
using types::ScalarTag;

constexpr std::uint64_t kSetCap = 262144;
constexpr std::uint64_t kDenseBlock = 4096;
constexpr std::uint64_t kDenseCap = 16777216;

std::uint64_t float_key(double x) { return std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x); }

std::int64_t with_missing(std::uint64_t keys, bool saw_missing, bool dropna) {
  return static_cast<std::int64_t>(keys + (saw_missing && !dropna ? 1 : 0));
}

std::int64_t float_path(std::span<const double> values, const columnar::ValidityMask& validity, bool dropna) {
  absl::flat_hash_set<std::uint64_t> keys;
  keys.reserve(std::min<std::uint64_t>(values.size(), kSetCap));
  const bool all_valid = columnar::validity_all_valid(validity);
  bool saw_missing = false;
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    const double x = values[i];
    if ((all_valid || columnar::validity_is_valid(validity, i)) && !std::isnan(x)) {
      keys.insert(float_key(x));
    } else {
      saw_missing = true;
    }
  }
  return with_missing(keys.size(), saw_missing, dropna);
}

// None when the span of the values outgrows the table's limit.
std::optional<std::int64_t> dense_int_path(std::span<const std::int64_t> values) {
  const std::uint64_t n = values.size();
  const std::uint64_t limit = std::min<std::uint64_t>(16 * n, kDenseCap);
  std::int64_t lo = values[0];
  std::int64_t hi = values[0];
  const auto span_of = [&] { return static_cast<__int128>(hi) - static_cast<__int128>(lo) + 1; };
  for (std::uint64_t start = 1; start < n; start += kDenseBlock) {
    const std::uint64_t end = std::min(n, start + kDenseBlock);
    for (std::uint64_t i = start; i < end; ++i) {
      lo = std::min(lo, values[i]);
      hi = std::max(hi, values[i]);
    }
    if (span_of() > static_cast<__int128>(limit)) return std::nullopt;
  }
  if (span_of() > static_cast<__int128>(limit)) return std::nullopt;
  std::vector<std::uint8_t> seen(static_cast<std::uint64_t>(span_of()), 0);
  std::int64_t count = 0;
  for (const std::int64_t v : values) {
    std::uint8_t& slot = seen[static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(lo)];
    count += slot == 0 ? 1 : 0;
    slot = 1;
  }
  return count;
}

bool is_nat_value(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Timedelta64: return v.as_timedelta_ns() == types::kNaT;
    case ScalarTag::Datetime64: return v.as_datetime_ns() == types::kNaT;
    case ScalarTag::Period: return v.as_period().ordinal == types::kNaT;
    default: return false;
  }
}

bool bucket_value(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Null:
    case ScalarTag::Bool:
    case ScalarTag::Int64:
    case ScalarTag::Float64: return true;
    default: return is_nat_value(v);
  }
}

std::int64_t bucket_path(std::span<const Scalar> values, bool dropna) {
  absl::flat_hash_set<std::uint64_t> keys;
  keys.reserve(std::min<std::uint64_t>(values.size(), kSetCap));
  bool saw_missing = false;
  for (const Scalar& v : values) {
    double x = 0.0;
    switch (v.tag()) {
      case ScalarTag::Bool: x = v.as_bool() ? 1.0 : 0.0; break;
      case ScalarTag::Int64: x = static_cast<double>(v.as_int64()); break;
      case ScalarTag::Float64: x = v.as_f64(); break;
      case ScalarTag::Null: x = std::nan(""); break;
      default:
        if (!is_nat_value(v)) QV_PANIC("internal error: entered unreachable code: bucket pre-checked all-numeric");
        x = std::nan("");
    }
    if (std::isnan(x)) {
      saw_missing = true;
    } else {
      keys.insert(float_key(x));
    }
  }
  return with_missing(keys.size(), saw_missing, dropna);
}

// The value key: kind and payload; a period's frequency and an interval's subtype are
// not part of it.
types::ScalarKey general_key(const Scalar& v) {
  types::ScalarKey key = types::scalar_key(v);
  if (v.is(ScalarTag::Period)) key.word2 = 0;
  return key;
}

std::int64_t general_path(std::span<const Scalar> values, bool dropna) {
  absl::flat_hash_set<types::ScalarKey, types::ScalarKeyHash> keys;
  bool saw_missing = false;
  for (const Scalar& v : values) {
    if (v.is_missing()) {
      saw_missing = true;
    } else {
      keys.insert(general_key(v));
    }
  }
  return with_missing(keys.size(), saw_missing, dropna);
}

bool is_number(const Scalar& v) {
  return v.is(ScalarTag::Bool) || v.is(ScalarTag::Int64) || v.is(ScalarTag::Float64);
}
double number_of(const Scalar& v) {
  if (v.is(ScalarTag::Bool)) return v.as_bool() ? 1.0 : 0.0;
  if (v.is(ScalarTag::Int64)) return static_cast<double>(v.as_int64());
  return v.as_f64();
}

bool same_row_value(const Scalar& a, const Scalar& b) {
  if (is_number(a) && is_number(b)) {
    if (a.is(ScalarTag::Int64) && b.is(ScalarTag::Int64)) return a.as_int64() == b.as_int64();
    const double x = number_of(a);
    const double y = number_of(b);
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ScalarTag::Null: return a.null_kind() == b.null_kind();
    case ScalarTag::Utf8: return a.as_utf8() == b.as_utf8();
    case ScalarTag::Timedelta64: return a.as_timedelta_ns() == b.as_timedelta_ns();
    case ScalarTag::Datetime64: return a.as_datetime_ns() == b.as_datetime_ns();
    case ScalarTag::Period: return a.as_period().ordinal == b.as_period().ordinal;
    case ScalarTag::Interval: {
      const auto& x = a.as_interval();
      const auto& y = b.as_interval();
      return std::bit_cast<std::uint64_t>(x.left) == std::bit_cast<std::uint64_t>(y.left) &&
             std::bit_cast<std::uint64_t>(x.right) == std::bit_cast<std::uint64_t>(y.right) && x.closed == y.closed;
    }
    case ScalarTag::Object: return types::object_value_eq(a.as_object(), b.as_object());
    default: return false;
  }
}

// The distinct cells among `cells`, in first-appearance order, compared in place.
void distinct_refs(std::span<const Scalar* const> cells, bool dropna, std::vector<const Scalar*>& distinct) {
  distinct.clear();
  for (const Scalar* v : cells) {
    if (dropna && v->is_missing()) continue;
    const bool seen =
        std::any_of(distinct.begin(), distinct.end(), [v](const Scalar* d) { return same_row_value(*d, *v); });
    if (!seen) distinct.push_back(v);
  }
}

// Rows are read in place: no cell is copied to be compared.
std::int64_t row_count(std::span<const std::span<const Scalar>> columns, std::uint64_t row, bool dropna,
                       std::vector<const Scalar*>& cells, std::vector<const Scalar*>& distinct) {
  cells.clear();
  for (const auto& column : columns) cells.push_back(&column[row]);
  distinct_refs(cells, dropna, distinct);
  return static_cast<std::int64_t>(distinct.size());
}

Series nunique_rows(const DataFrame& frame, bool dropna) {
  const std::uint64_t rows = index::index_len(frame.index);
  const std::uint64_t ncols = column_labels_len(frame.columns);
  std::vector<std::span<const Scalar>> columns;
  columns.reserve(ncols);
  for (std::uint64_t j = 0; j < ncols; ++j) {
    const Column* column = frame_column_at(frame, j);
    if (column == nullptr) QV_PANIC("column in bounds");
    // Materialised here, before any worker reads them.
    const auto values = columnar::column_values(*column);
    if (values.size() < rows) QV_PANIC("column in bounds");
    columns.push_back(values);
  }
  std::vector<std::int64_t> counts(rows, 0);
  const auto fill = [&](std::span<std::int64_t> out, std::uint64_t first) {
    std::vector<const Scalar*> cells;
    std::vector<const Scalar*> distinct;
    for (std::uint64_t i = 0; i < out.size(); ++i) out[i] = row_count(columns, first + i, dropna, cells, distinct);
  };
  const std::uint64_t pool = columnar::worker_pool_size();
  if (rows >= 16384 && ncols >= 1 && pool >= 2) {
    const std::uint64_t chunk = columnar::ceil_div(rows, std::min<std::uint64_t>(pool, 16));
    columnar::par_chunks_indexed(std::span<std::int64_t>(counts), chunk,
                                 [&](std::span<std::int64_t> out, std::uint64_t j, std::uint64_t len) {
                                   fill(out, j * len);
                                 });
  } else {
    fill(counts, 0);
  }
  return series_new_named_str("", index::index_clone(frame.index), columnar::column_from_i64_vec(std::move(counts)));
}

}  // namespace nunique_local
}  // namespace

namespace nql = nunique_local;

void reject_frame_axis(std::uint64_t axis) {
  throw FrameError::compatibility_rejected("axis must be 0 or 1, got " + std::to_string(axis));
}

std::vector<types::Scalar> distinct_row_values(std::span<const types::Scalar> values, bool dropna) {
  std::vector<const types::Scalar*> cells;
  cells.reserve(values.size());
  for (const types::Scalar& v : values) cells.push_back(&v);
  std::vector<const types::Scalar*> distinct;
  nql::distinct_refs(cells, dropna, distinct);
  std::vector<types::Scalar> out;
  out.reserve(distinct.size());
  for (const types::Scalar* v : distinct) out.push_back(*v);
  return out;
}

std::int64_t column_nunique(const DataFrame& frame, std::uint64_t position, bool dropna) {
  const Column* column = frame_column_at(frame, position);
  if (column == nullptr) QV_PANIC("column in bounds");
  if (const auto floats = columnar::column_f64_with_validity(*column)) {
    return nql::float_path(floats->values, *floats->validity, dropna);
  }
  if (const auto ints = columnar::column_i64_slice(*column); ints && !ints->empty()) {
    if (const auto count = nql::dense_int_path(*ints)) return *count;
  }
  const auto values = columnar::column_values(*column);
  if (column->dtype().is(types::DTypeKind::Utf8) && std::all_of(values.begin(), values.end(), nql::bucket_value)) {
    return nql::bucket_path(values, dropna);
  }
  return nql::general_path(values, dropna);
}

Series frame_nunique_columns(const DataFrame& frame, bool dropna) {
  const std::uint64_t ncols = column_labels_len(frame.columns);
  const std::uint64_t rows = index::index_len(frame.index);
  const std::uint64_t workers = columnar::column_fan_out_workers(ncols, rows, 16384);
  std::vector<std::int64_t> counts;
  if (workers >= 2) {
    counts = columnar::par_column_map_scope(
        workers, ncols, [&](std::uint64_t j) { return column_nunique(frame, j, dropna); },
        columnar::column_fan_out::kByPosition);
  } else {
    counts.reserve(ncols);
    for (std::uint64_t j = 0; j < ncols; ++j) counts.push_back(column_nunique(frame, j, dropna));
  }
  // Typed column labels, the column range kept: label 0 stays the integer 0.
  return series_over_columns(frame, "", frame_column_labels(frame), columnar::column_from_i64_vec(std::move(counts)));
}

Series frame_nunique(const DataFrame& frame, std::uint64_t axis, bool dropna) {
  if (axis == 0) return frame_nunique_columns(frame, dropna);
  if (axis == 1) return nql::nunique_rows(frame, dropna);
  reject_frame_axis(axis);
}

}  // namespace qv::frame
