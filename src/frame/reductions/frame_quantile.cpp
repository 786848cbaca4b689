#include "frame/reductions/frame_quantile.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/column_results.h"
#include "frame/reductions/order_stats.h"
#include "frame/reductions/row_reduce.h"
#include "index/label_name.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/float_text.h"

namespace qv::frame {

namespace {
namespace frame_quantile_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

void check_q(double q) {
  if (!(q >= 0.0 && q <= 1.0)) {
    throw FrameError::compatibility_rejected(
        fmt::format("quantile must be between 0 and 1, got {}", types::float_display_text(q)));
  }
}

bool is_column_quantile_kind(DTypeKind k) {
  return k == DTypeKind::Int64 || k == DTypeKind::Int64Nullable || k == DTypeKind::Float64 ||
         k == DTypeKind::Float64Nullable;
}

bool is_row_quantile_kind(DTypeKind k) {
  return is_column_quantile_kind(k) || k == DTypeKind::Bool || k == DTypeKind::BoolNullable;
}

// A Scalar's number for the quantiles: Bool as 0/1, Int64, Float64; none for missing
// values, NaN and every other kind.
std::optional<double> scalar_number(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ScalarTag::Int64: return static_cast<double>(v.as_int64());
    case ScalarTag::Float64:
      if (std::isnan(v.as_f64())) return std::nullopt;
      return v.as_f64();
    default: return std::nullopt;
  }
}

// The valid, non-NaN values of a numeric column in row order, read through its typed
// buffers where it has them.
std::vector<double> column_numbers(const Column& column) {
  std::vector<double> out;
  if (const auto f = columnar::column_f64_with_validity(column)) {
    out.reserve(f->values.size());
    const bool all_valid = f->validity == nullptr || columnar::validity_all_valid(*f->validity);
    for (std::uint64_t i = 0; i < f->values.size(); ++i) {
      const double v = f->values[i];
      if (std::isnan(v) || (!all_valid && !columnar::validity_is_valid(*f->validity, i))) continue;
      out.push_back(v);
    }
    return out;
  }
  if (const auto s = columnar::column_i64_slice(column)) {
    out.reserve(s->size());
    for (const std::int64_t v : *s) out.push_back(static_cast<double>(v));
    return out;
  }
  if (const auto iv = columnar::column_i64_with_validity(column)) {
    out.reserve(iv->values.size());
    const bool all_valid = iv->validity == nullptr || columnar::validity_all_valid(*iv->validity);
    for (std::uint64_t i = 0; i < iv->values.size(); ++i) {
      if (!all_valid && !columnar::validity_is_valid(*iv->validity, i)) continue;
      out.push_back(static_cast<double>(iv->values[i]));
    }
    return out;
  }
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is_missing()) continue;
    if (const auto x = scalar_number(v)) out.push_back(*x);
  }
  return out;
}

// Reads one listed column cell by cell for the row quantile, typed where it can.
struct CellReader {
  std::span<const double> f64;
  std::span<const std::int64_t> i64;
  const columnar::ValidityMask* validity = nullptr;
  std::span<const Scalar> scalars;
  enum class Kind : std::uint8_t { F64, I64, Scalars } kind = Kind::Scalars;

  static CellReader of(const Column& column) {
    CellReader r;
    if (column.dtype().kind() == DTypeKind::Float64) {
      if (const auto f = columnar::column_f64_with_validity(column)) {
        r.kind = Kind::F64;
        r.f64 = f->values;
        r.validity = f->validity;
        return r;
      }
    }
    if (column.dtype().kind() == DTypeKind::Int64) {
      if (const auto iv = columnar::column_i64_with_validity(column)) {
        r.kind = Kind::I64;
        r.i64 = iv->values;
        r.validity = iv->validity;
        return r;
      }
    }
    r.scalars = columnar::column_values(column);
    return r;
  }

  bool valid(std::uint64_t row) const { return validity == nullptr || columnar::validity_is_valid(*validity, row); }

  std::optional<double> at(std::uint64_t row) const {
    switch (kind) {
      case Kind::F64:
        QV_CHECK(row < f64.size(), "row in bounds of its column");
        if (!valid(row) || std::isnan(f64[row])) return std::nullopt;
        return f64[row];
      case Kind::I64:
        QV_CHECK(row < i64.size(), "row in bounds of its column");
        if (!valid(row)) return std::nullopt;
        return static_cast<double>(i64[row]);
      case Kind::Scalars:
        QV_CHECK(row < scalars.size(), "row in bounds of its column");
        if (scalars[row].is_missing()) return std::nullopt;
        return scalar_number(scalars[row]);
    }
    return std::nullopt;
  }
};

// The row rule: h = (n-1)*q without the percent step, and one interpolation form.
double row_quantile(std::span<double> values, double q) {
  if (values.size() == 1) return values[0];
  sort_f64_ascending(values);
  const double h = static_cast<double>(values.size() - 1) * q;
  const std::uint64_t last = values.size() - 1;
  const std::uint64_t lower = std::min<std::uint64_t>(saturating_index(std::floor(h)), last);
  const std::uint64_t upper = std::min<std::uint64_t>(saturating_index(std::ceil(h)), last);
  if (lower == upper) return values[lower];
  const double a = values[lower];
  const double b = values[upper];
  return a + (b - a) * (h - static_cast<double>(lower));
}

// Clamped and truncated; 2^63 gives the largest int64, and -2^63 (where the smallest
// real duration lands as a float) stops one above the NaT marker instead of reading back
// as missing.
std::int64_t duration_of(double x) {
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return types::kNaT + 1;
  return static_cast<std::int64_t>(x);
}

}  // namespace frame_quantile_local
}  // namespace

std::optional<types::Scalar> quantile_column(const DataFrame& frame, std::uint64_t position, double q) {
  using namespace frame_quantile_local;
  const Column* column = frame_column_at(frame, position);
  if (column == nullptr) QV_PANIC("column in bounds");
  if (!is_column_quantile_kind(column->dtype().kind())) return std::nullopt;
  std::vector<double> values = column_numbers(*column);
  if (values.empty()) return Scalar::float64(quantile_nan());
  return Scalar::float64(select_quantile_f64(values, q));
}

std::vector<types::IndexLabel> column_labels_at_positions(const DataFrame& frame,
                                                          std::span<const std::uint64_t> positions) {
  // Labels by position, so two columns sharing a name keep their own labels.
  std::vector<types::IndexLabel> all = frame_column_labels(frame);
  std::vector<types::IndexLabel> out;
  out.reserve(positions.size());
  for (const std::uint64_t p : positions) {
    QV_CHECK(p < all.size(), "column in bounds");
    out.push_back(all[p]);
  }
  return out;
}

Series frame_quantile_columns(const DataFrame& frame, double q) {
  using namespace frame_quantile_local;
  check_q(q);
  const auto [rows, ncols] = frame_shape(frame);
  std::vector<std::uint64_t> numeric;
  for (std::uint64_t j = 0; j < ncols; ++j) {
    const Column* column = frame_column_at(frame, j);
    if (column != nullptr && is_column_quantile_kind(column->dtype().kind())) numeric.push_back(j);
  }
  std::vector<std::optional<Scalar>> outcomes = columnar::par_map_columns(
      ncols, rows, [&frame, q](std::uint64_t j) { return quantile_column(frame, j, q); },
      columnar::column_fan_out::kByPosition);
  std::vector<Scalar> values;
  values.reserve(numeric.size());
  for (auto& outcome : outcomes) {
    if (outcome) values.push_back(std::move(*outcome));
  }
  Series result = series_over_columns(frame, "", column_labels_at_positions(frame, numeric), std::move(values));
  result.name = index::label_name_from_label(types::IndexLabel::float64(q));
  return result;
}

Series frame_quantile_rows(const DataFrame& frame, double q) {
  using namespace frame_quantile_local;
  check_q(q);
  const std::uint64_t rows = frame_row_count(frame);
  std::vector<Scalar> out;
  out.reserve(rows);
  std::vector<double> row_values;
  if (frame_all_timedelta(frame)) {
    const DurationColumns durations = frame_duration_columns(frame);
    for (std::uint64_t r = 0; r < rows; ++r) {
      row_values.clear();
      for (const auto& view : durations.views) {
        QV_CHECK(r < view.size(), "row in bounds of its column");
        if (view[r] != types::kNaT) row_values.push_back(static_cast<double>(view[r]));
      }
      out.push_back(row_values.empty() ? Scalar::timedelta64(types::kNaT)
                                       : Scalar::timedelta64(duration_of(row_quantile(row_values, q))));
    }
  } else {
    std::vector<CellReader> readers;
    const std::uint64_t ncols = frame_shape(frame).second;
    for (std::uint64_t j = 0; j < ncols; ++j) {
      const Column* column = frame_column_at(frame, j);
      if (column != nullptr && is_row_quantile_kind(column->dtype().kind())) readers.push_back(CellReader::of(*column));
    }
    for (std::uint64_t r = 0; r < rows; ++r) {
      row_values.clear();
      for (const CellReader& reader : readers) {
        if (const auto x = reader.at(r)) row_values.push_back(*x);
      }
      out.push_back(row_values.empty() ? Scalar::null(types::NullKind::NaN)
                                       : Scalar::float64(row_quantile(row_values, q)));
    }
  }
  return series_new_named_str("quantile", index_clone(frame.index), columnar::column_from_scalars(std::move(out)));
}

}  // namespace qv::frame
