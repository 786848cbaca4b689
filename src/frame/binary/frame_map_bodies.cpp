#include "frame/binary/frame_map_bodies.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "columnar/arith/scalar_arith.h"
#include "columnar/arith/unary_ops.h"
#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "dot_kernel/output_buffer.h"
#include "frame/binary/categorical_fill.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_astype.h"
#include "frame/model/frame_error.h"
#include "types/error.h"
#include "types/scalar_convert.h"
#include "types/types_error.h"

namespace qv::frame {

namespace {
namespace frame_map_bodies_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const Column& column_in_bounds(const DataFrame& frame, std::uint64_t position) {
  const Column* c = frame_column_at(frame, position);
  if (c == nullptr) QV_PANIC("column in bounds");
  return *c;
}

bool is_plain(const Column& c) { return c.categories() == nullptr && !c.narrow_width(); }

// Value by value: numbers through the formula, missing values to `missing_result`; a
// present value without a numeric form is refused rather than turned into NaN.
Column formula_by_value(const Column& column, ScalarKernelOp op, double x, double missing_result) {
  const auto values = columnar::column_values(column);
  std::vector<double> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    if (v.is_missing()) {
      out[i] = missing_result;
    } else if (v.is(ScalarTag::Float64)) {
      out[i] = scalar_kernel_element(op, v.as_f64(), x);
    } else if (v.is(ScalarTag::Int64)) {
      out[i] = scalar_kernel_element(op, static_cast<double>(v.as_int64()), x);
    } else if (v.is(ScalarTag::Bool)) {
      out[i] = scalar_kernel_element(op, v.as_bool() ? 1.0 : 0.0, x);
    } else {
      throw types::TypesError::non_numeric_value(types::scalar_debug(v), column.dtype());
    }
  }
  return columnar::column_from_f64_vec(std::move(out));
}

// The formula over a column; NaN results are missing rows of the Float64 result.
Column formula_column(const Column& column, ScalarKernelOp op, double x, double missing_result, bool split) {
  const types::DType& d = column.dtype();
  if (d.is(DTypeKind::Float64)) {
    if (auto fv = columnar::column_f64_with_validity(column)) {
      if (columnar::validity_all_valid(*fv->validity))
        return columnar::column_from_f64_vec(split ? scalar_op_kernel(op, fv->values, x)
                                                   : scalar_op_serial(op, fv->values, x));
      return columnar::column_from_f64_vec(scalar_op_masked(op, fv->values, *fv->validity, x, missing_result));
    }
  } else if (d.is(DTypeKind::Int64)) {
    if (auto iv = columnar::column_i64_with_validity(column)) {
      if (columnar::validity_all_valid(*iv->validity))
        return columnar::column_from_f64_vec(split ? scalar_op_kernel(op, iv->values, x)
                                                   : scalar_op_serial(op, iv->values, x));
      return columnar::column_from_f64_vec(scalar_op_masked(op, iv->values, *iv->validity, x, missing_result));
    }
  }
  return formula_by_value(column, op, x, missing_result);
}

bool is_numeric_round_kind(const types::DType& d) {
  return d.is(DTypeKind::Int64) || d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Float64) ||
         d.is(DTypeKind::Float64Nullable);
}

bool is_diffable(const types::DType& d) {
  return is_numeric_round_kind(d) || d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable) ||
         d.is(DTypeKind::Timedelta64) || (d.is(DTypeKind::Datetime64) && d.tz().has_value());
}

// The row `periods` rows before row i, when it exists. Safe for every periods value.
std::optional<std::uint64_t> lag_row(std::uint64_t i, std::uint64_t n, std::int64_t periods) {
  if (periods >= 0) {
    const auto p = static_cast<std::uint64_t>(periods);
    if (p > i) return std::nullopt;
    return i - p;
  }
  const std::uint64_t m = 0 - static_cast<std::uint64_t>(periods);
  if (m >= n - i) return std::nullopt;
  return i + m;
}

// Differences row by row, written once into a result that starts with huge pages:
// rows without a partner, or where either side is missing, are NaN.
template <class T, class Sub>
Column diff_typed(std::span<const T> v, const columnar::ValidityMask& mask, std::int64_t periods, Sub sub) {
  const std::uint64_t n = v.size();
  const std::uint64_t lag =
      periods >= 0 ? static_cast<std::uint64_t>(periods) : std::uint64_t{0} - static_cast<std::uint64_t>(periods);
  const std::uint64_t paired = lag < n ? n - lag : 0;
  const bool all_valid = columnar::validity_all_valid(mask);
  // One bitmap read up front: a per-row lookup in a run list costs a search each.
  const columnar::WordVec words = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(mask);
  const auto valid = [&words](std::uint64_t i) { return ((words[i >> 6] >> (i & 63)) & 1ULL) != 0; };
  std::vector<double> out;
  out.reserve(n);
  dot::advise_huge_pages(out.data(), n * sizeof(double));
  // Down (periods >= 0) row i pairs with i - lag, up with i + lag. The offset stays inside
  // the buffer: a lag past its end pairs nothing.
  const std::uint64_t reach = std::min(lag, n);
  const T* later = v.data() + (periods >= 0 ? reach : 0);
  const T* earlier = v.data() + (periods >= 0 ? 0 : reach);
  if (periods >= 0) out.insert(out.end(), n - paired, kNaN);
  if (all_valid) {
    // Each later value finds its partner at a fixed distance in the same buffer.
    const std::ptrdiff_t back = earlier - later;
    const auto diff_at = [back, &sub](const T& a) { return sub(a, *(&a + back)); };
    using Diffs = dot::output_buffer_detail::Mapped<T, decltype(diff_at)>;
    out.insert(out.end(), Diffs{later, &diff_at}, Diffs{later + paired, &diff_at});
  } else {
    const std::uint64_t a0 = periods >= 0 ? lag : 0;
    const std::uint64_t b0 = periods >= 0 ? 0 : lag;
    for (std::uint64_t k = 0; k < paired; ++k)
      out.push_back(valid(a0 + k) && valid(b0 + k) ? sub(later[k], earlier[k]) : kNaN);
  }
  if (periods < 0) out.insert(out.end(), n - paired, kNaN);
  // A row without a partner is a NaN the result is known to hold: no scan needed to say so.
  if (paired < n) return columnar::column_from_f64_vec_flagged(std::move(out), true, false);
  return columnar::column_from_f64_vec(std::move(out));
}

Column diff_f64(std::span<const double> v, const columnar::ValidityMask& mask, std::int64_t periods) {
  return diff_typed(v, mask, periods, [](double a, double b) { return a - b; });
}

Column diff_i64_to_f64(std::span<const std::int64_t> v, const columnar::ValidityMask& mask, std::int64_t periods) {
  // The integer difference wraps as int64 does, then widens.
  return diff_typed(v, mask, periods,
                    [](std::int64_t a, std::int64_t b) { return static_cast<double>(columnar::int_wrapping_sub(a, b)); });
}

Scalar diff_pair(const Scalar& a, const Scalar& b, const types::DType& d) {
  switch (d.kind()) {
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
      if (a.is(ScalarTag::Int64) && b.is(ScalarTag::Int64))
        return Scalar::int64(columnar::int_wrapping_sub(a.as_int64(), b.as_int64()));
      return Scalar::float64(types::scalar_to_number_or_text(a) - types::scalar_to_number_or_text(b));
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable:
      return Scalar::float64(types::scalar_to_number_or_text(a) - types::scalar_to_number_or_text(b));
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable:
      return Scalar::boolean(a.as_bool() != b.as_bool());
    case DTypeKind::Timedelta64:
      return Scalar::timedelta64(columnar::datetime_checked_sub(a.as_timedelta_ns(), b.as_timedelta_ns()));
    case DTypeKind::Datetime64:
      return Scalar::timedelta64(columnar::datetime_checked_sub(a.as_datetime_ns(), b.as_datetime_ns()));
    default:
      break;
  }
  QV_PANIC("diff dtype checked");
}

Column diff_by_value(const Column& column, std::int64_t periods) {
  const types::DType& d = column.dtype();
  const auto values = columnar::column_values(column);
  const std::uint64_t n = values.size();
  const bool to_duration = d.is(DTypeKind::Timedelta64) || d.is(DTypeKind::Datetime64);
  const Scalar missing = to_duration ? Scalar::null(types::NullKind::NaT)
                         : d.is(DTypeKind::Bool) ? Scalar::null(types::NullKind::NaN)
                                                 : Scalar::null();
  std::vector<Scalar> out(n, missing);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto j = lag_row(i, n, periods);
    if (!j || values[i].is_missing() || values[*j].is_missing()) continue;
    out[i] = diff_pair(values[i], values[*j], d);
  }
  if (d.is(DTypeKind::Bool)) return columnar::column_object_from_scalars(std::move(out));
  if (to_duration) return columnar::column_new(types::DType(DTypeKind::Timedelta64), std::move(out));
  return columnar::column_new(d, std::move(out));
}

}  // namespace frame_map_bodies_local
}  // namespace

ScalarKernelOp scalar_kernel_op(ArithOp op, bool reflected) {
  switch (op) {
    case ArithOp::add: return ScalarKernelOp::add;
    case ArithOp::mul: return ScalarKernelOp::mul;
    case ArithOp::sub: return reflected ? ScalarKernelOp::rsub : ScalarKernelOp::sub;
    case ArithOp::div: return reflected ? ScalarKernelOp::rtruediv : ScalarKernelOp::truediv;
    case ArithOp::mod: return reflected ? ScalarKernelOp::rmod : ScalarKernelOp::mod;
    case ArithOp::pow: return reflected ? ScalarKernelOp::rpow : ScalarKernelOp::pow;
    case ArithOp::floordiv: return reflected ? ScalarKernelOp::rfloordiv : ScalarKernelOp::floordiv;
  }
  columnar::panic_arith_op(op);
}

double scalar_op_missing_result(ArithOp op, double x) {
  if (op != ArithOp::pow) return frame_map_bodies_local::kNaN;
  return scalar_kernel_element(ScalarKernelOp::pow, frame_map_bodies_local::kNaN, x);
}

Column column_scalar_op(const DataFrame& frame, std::uint64_t position, ArithOp op, double x, double missing_result,
                        bool element_parallel) {
  const Column& column = frame_map_bodies_local::column_in_bounds(frame, position);
  return frame_map_bodies_local::formula_column(column, scalar_kernel_op(op, false), x, missing_result,
                                                element_parallel);
}

Column reflected_scalar_kernel(const Column& column, ArithOp op, double x, double missing_result) {
  // Only the scalar-on-the-left operations are asked to split their elements.
  return frame_map_bodies_local::formula_column(column, scalar_kernel_op(op, true), x, missing_result, false);
}

std::optional<Column> frame_scalar_numeric_kernel(const Column& column, ArithOp op, bool reflected, double x) {
  using frame_map_bodies_local::DTypeKind;
  if (op != ArithOp::add && op != ArithOp::sub && op != ArithOp::mul && op != ArithOp::div) return std::nullopt;
  const types::DType& d = column.dtype();
  if (!(d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64)) || !frame_map_bodies_local::is_plain(column))
    return std::nullopt;
  // The typed column kernels (vectorised where the processor allows); they give the
  // same values as the element formulas, since each is one IEEE operation.
  if (d.is(DTypeKind::Int64) && !columnar::validity_all_valid(column.validity())) return std::nullopt;
  return columnar::column_scalar_arith(column, types::Scalar::float64(x), op, reflected);
}

Column bools_to_float_column_at(const DataFrame& frame, std::uint64_t position) {
  const Column& column = frame_map_bodies_local::column_in_bounds(frame, position);
  if (column.dtype().is(types::DTypeKind::Bool) && column.categories() == nullptr)
    return columnar::column_astype(column, types::DType(types::DTypeKind::Float64));
  return column;
}

Column bool_column_to_float64(const DataFrame& frame, std::uint64_t position) {
  const Column& column = frame_map_bodies_local::column_in_bounds(frame, position);
  if (!column.dtype().is(types::DTypeKind::Bool)) return column;
  const Series series = series_new_named_str("", index_clone(frame.index), column);
  return series_cast_to_dtype(series, types::DType(types::DTypeKind::Float64)).values;
}

Column fillna_column_at(const DataFrame& frame, std::uint64_t position, const types::Scalar& value) {
  return column_fillna_scalar(frame_map_bodies_local::column_in_bounds(frame, position), value);
}

Column diff_column_at(const DataFrame& frame, std::uint64_t position, std::int64_t periods) {
  const Column& column = frame_map_bodies_local::column_in_bounds(frame, position);
  if (!frame_map_bodies_local::is_diffable(column.dtype())) return column;
  return series_diff(series_new_named_str("", index_clone(frame.index), column), periods).values;
}

Column round_column_at(const DataFrame& frame, std::uint64_t position, std::int32_t decimals) {
  const Column& column = frame_map_bodies_local::column_in_bounds(frame, position);
  if (!frame_map_bodies_local::is_numeric_round_kind(column.dtype())) return column;
  return series_round(series_new_named_str("", index_clone(frame.index), column), decimals).values;
}

Series series_diff(const Series& series, std::int64_t periods) {
  using namespace frame_map_bodies_local;
  const Column& column = series.values;
  const types::DType& d = column.dtype();
  if (!is_diffable(d) && !d.is(DTypeKind::Datetime64))
    throw FrameError::compatibility_rejected(fmt::format("diff: unsupported dtype {}", types::dtype_name(d)),
                                             ErrorCategory::TypeError);
  std::optional<Column> out;
  if (is_plain(column) && d.is(DTypeKind::Float64)) {
    if (auto fv = columnar::column_f64_with_validity(column)) out = diff_f64(fv->values, *fv->validity, periods);
  } else if (is_plain(column) && d.is(DTypeKind::Int64)) {
    if (auto iv = columnar::column_i64_with_validity(column)) out = diff_i64_to_f64(iv->values, *iv->validity, periods);
  }
  if (!out) {
    Column by_value = diff_by_value(column, periods);
    // Int64 with missing rows: the differences as float64, like the typed path.
    out = d.is(DTypeKind::Int64) ? columnar::column_astype(by_value, types::DType(DTypeKind::Float64))
                                 : std::move(by_value);
  }
  return series_from_parts(series.name, index_clone(series.index), std::move(*out));
}

Series series_round(const Series& series, std::int32_t decimals) {
  if (!frame_map_bodies_local::is_numeric_round_kind(series.values.dtype())) return series_clone(series);
  return series_from_parts(series.name, index_clone(series.index), columnar::column_round(series.values, decimals));
}

}  // namespace qv::frame
