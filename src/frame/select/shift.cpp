#include "frame/select/shift.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/cast/narrow_cast.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "dot_kernel/output_buffer.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "frame/model/series_utils.h"
#include "types/dtype_rules.h"
#include "types/error.h"

namespace qv::frame {

using columnar::ValidityMask;
using columnar::WordVec;
using types::DType;
using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace shift_local {

// Where the kept rows go and how many rows are vacated.
struct ShiftPlan {
  std::uint64_t n;
  std::uint64_t m;     // vacated rows: min(|periods|, n)
  bool down;           // periods >= 0: values move toward the end, rows 0..m-1 vacated
  std::uint64_t fill_start() const { return down ? 0 : n - m; }
  std::uint64_t dest_start() const { return down ? m : 0; }
  std::uint64_t src_start() const { return down ? 0 : m; }
};

ShiftPlan plan_for(std::uint64_t n, std::int64_t periods) {
  // |INT64_MIN| does not fit an int64: take the magnitude in unsigned arithmetic.
  const std::uint64_t mag =
      periods >= 0 ? static_cast<std::uint64_t>(periods) : std::uint64_t{0} - static_cast<std::uint64_t>(periods);
  return ShiftPlan{n, mag < n ? mag : n, periods >= 0};
}

using F64Buffer = std::vector<double>;

// Kept values moved by block copy, the fill written to the vacated rows (into `out`'s
// storage when it has room).
template <class T>
std::vector<T> shifted_values(std::span<const T> src, const ShiftPlan& p, T fill, std::vector<T> out = {}) {
  out.clear();
  if (out.capacity() < p.n) {
    // A fresh result: huge pages make its first touch a few faults instead of one per 4 KiB.
    out = std::vector<T>();
    out.reserve(p.n);
    dot::advise_huge_pages(out.data(), p.n * sizeof(T));
  }
  const T* kept = src.data() + p.src_start();
  const std::uint64_t kept_len = p.n - p.m;
  if (p.down) {
    out.insert(out.end(), p.m, fill);
    out.insert(out.end(), kept, kept + kept_len);
  } else {
    out.insert(out.end(), kept, kept + kept_len);
    out.insert(out.end(), p.m, fill);
  }
  return out;
}

// The float a fill stands for on the float paths; none sends the caller on.
std::optional<double> fill_as_f64(const Scalar& fill) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  switch (fill.tag()) {
    case ScalarTag::Null:
      return nan;
    case ScalarTag::Int64:
      return static_cast<double>(fill.as_int64());
    case ScalarTag::Float64:
      return std::isnan(fill.as_f64()) ? nan : fill.as_f64();
    case ScalarTag::Timedelta64:
    case ScalarTag::Datetime64:
    case ScalarTag::Period:
      if (fill.is_missing()) return nan;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// One missing run over the vacated rows; all valid when nothing was vacated.
ValidityMask vacated_run_mask(const ShiftPlan& p) {
  if (p.m == 0) return columnar::validity_new_all_valid(p.n);
  auto runs = std::make_shared<columnar::NullRunList>(columnar::NullRunList{{p.fill_start(), p.m}});
  return columnar::validity_with_runs(std::move(runs), p.n);
}

void set_bit_range(WordVec& words, std::uint64_t start, std::uint64_t count, bool valid) {
  for (std::uint64_t r = start; r < start + count; ++r) {
    const std::uint64_t bit = std::uint64_t{1} << (r & 63);
    if (valid) {
      words[r >> 6] |= bit;
    } else {
      words[r >> 6] &= ~bit;
    }
  }
}

// Dense Float64 values with a float fill: a NaN fill is one missing run.
Column shift_dense_f64(std::span<const double> src, const ShiftPlan& p, double fill, F64Buffer buffer = {}) {
  std::vector<double> out = shifted_values(src, p, fill, std::move(buffer));
  if (std::isnan(fill)) return columnar::column_from_f64_vec_with_validity(std::move(out), vacated_run_mask(p));
  return columnar::column_from_f64_values(std::move(out));
}

// Dense Int64 values with a missing fill: the Float64 column the general path ends in,
// built without a Scalar per row.
Column shift_dense_i64_to_f64(std::span<const std::int64_t> src, const ShiftPlan& p, F64Buffer buffer = {}) {
  std::vector<double> out = std::move(buffer);
  out.clear();
  if (out.capacity() < p.n) {
    out = std::vector<double>();
    out.reserve(p.n);
    dot::advise_huge_pages(out.data(), p.n * sizeof(double));
  }
  // Written once in row order: the vacated rows and the widened kept values.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::int64_t* kept = src.data() + p.src_start();
  const std::uint64_t kept_len = p.n - p.m;
  if (p.down) out.insert(out.end(), p.m, nan);
  const auto widen = [](std::int64_t v) { return static_cast<double>(v); };
  using Widened = dot::output_buffer_detail::Mapped<std::int64_t, decltype(widen)>;
  out.insert(out.end(), Widened{kept, &widen}, Widened{kept + kept_len, &widen});
  if (!p.down) out.insert(out.end(), p.m, nan);
  return columnar::column_from_f64_vec_with_validity(std::move(out), vacated_run_mask(p));
}

// The typed paths over machine words; none sends the caller to the general path. A
// float result goes into `buffer` when it has room.
std::optional<Column> shift_typed_column(const Column& values, const ShiftPlan& p, const Scalar& fill,
                                         F64Buffer buffer = {}) {
  const std::optional<double> f = fill_as_f64(fill);
  if (auto dense = columnar::column_f64_slice(values); dense && f) {
    return shift_dense_f64(*dense, p, *f, std::move(buffer));
  }
  if (auto dense = columnar::column_i64_slice(values)) {
    // Nothing vacated: the values as they are, whatever the fill.
    if (fill.is(ScalarTag::Int64) || p.m == 0) {
      const std::int64_t word = fill.is(ScalarTag::Int64) ? fill.as_int64() : 0;
      return columnar::column_from_i64_vec(shifted_values<std::int64_t>(*dense, p, word));
    }
    if (f && std::isnan(*f)) return shift_dense_i64_to_f64(*dense, p, std::move(buffer));
  }
  if (auto masked = columnar::column_f64_with_validity(values); masked && f) {
    std::vector<double> out = shifted_values(masked->values, p, *f, std::move(buffer));
    WordVec words = shift_validity_bitmap(columnar::validity_to_bitmap(*masked->validity), p.n,
                                          p.down ? static_cast<std::int64_t>(p.m) : -static_cast<std::int64_t>(p.m));
    if (!std::isnan(*f)) set_bit_range(words, p.fill_start(), p.m, true);
    return columnar::column_from_f64_vec_with_validity(std::move(out),
                                                       columnar::validity_from_words(std::move(words), p.n));
  }
  return std::nullopt;
}

Series shift_general(const Series& series, const ShiftPlan& p, const Scalar& fill) {
  std::span<const Scalar> src = columnar::column_values(series.values);
  std::vector<Scalar> out;
  out.reserve(p.n);
  if (p.down) {
    for (std::uint64_t k = 0; k < p.m; ++k) out.push_back(fill);
    for (std::uint64_t r = 0; r < p.n - p.m; ++r) out.push_back(src[r]);
  } else {
    for (std::uint64_t r = p.m; r < p.n; ++r) out.push_back(src[r]);
    for (std::uint64_t k = 0; k < p.m; ++k) out.push_back(fill);
  }
  return series_with_values(series, std::move(out));
}

bool is_f64_source_kind(DTypeKind kind) {
  return kind == DTypeKind::Float64 || kind == DTypeKind::Utf8 || kind == DTypeKind::Timedelta64 ||
         kind == DTypeKind::Datetime64;
}

// Values rebuilt in the source's dtype (zone included) when the shift moved them off it.
Series rebuild_in_source_dtype(const Series& source, Series result) {
  const DType& want = source.values.dtype();
  if (!is_f64_source_kind(want.kind()) || result.values.dtype() == want) return result;
  std::span<const Scalar> values = columnar::column_values(result.values);
  Column rebuilt = columnar::column_new(want, std::vector<Scalar>(values.begin(), values.end()));
  rebuilt = columnar::column_finish_like(std::move(rebuilt), source.values);
  return series_new(label_name_clone(result.name), index_clone(result.index), std::move(rebuilt));
}

// Every value of an Int64 or Float64 column fits the narrow width exactly.
bool fits_width(const Column& column, types::NarrowWidth width) {
  if (width == types::NarrowWidth::Float32) {
    const auto v = columnar::column_f64_with_validity(column);
    if (!v) return false;
    for (double x : v->values) {
      if (std::isnan(x) || std::isinf(x)) continue;
      // A finite value beyond float's range has no float to round to.
      if (std::fabs(x) > std::numeric_limits<float>::max()) return false;
      if (static_cast<double>(static_cast<float>(x)) != x) return false;
    }
    return true;
  }
  const auto v = columnar::column_i64_slice(column);
  if (!v) return false;
  const types::NarrowIntRange range = types::narrow_int_range(width);
  for (std::int64_t x : *v) {
    if (x < range.lo || x > range.hi) return false;
  }
  return true;
}

// A source stored narrower than its carrier keeps that storage when every value fits.
Column cast_back_column(Column result, const Column& source) {
  const auto width = source.narrow_width();
  if (!width) return result;
  const DTypeKind kind = result.dtype().kind();
  if (kind != DTypeKind::Int64 && kind != DTypeKind::Float64) return result;
  if (!fits_width(result, *width)) return result;
  return columnar::column_cast_narrow(result, *width, false);
}

Series cast_back_to_source_dtype(Series result, const Series& source) {
  result.values = cast_back_column(std::move(result.values), source.values);
  return result;
}

Series shift_with_fill_paths(const Series& series, const ShiftPlan& p, const Scalar& fill) {
  if (std::optional<Column> typed = shift_typed_column(series.values, p, fill)) {
    return series_new(label_name_clone(series.name), index_clone(series.index), std::move(*typed));
  }
  return shift_general(series, p, fill);
}

}  // namespace shift_local
}  // namespace

WordVec shift_validity_bitmap(const WordVec& words, std::uint64_t len, std::int64_t periods) {
  const std::uint64_t nw = columnar::word_count_for(len);
  WordVec src(nw, 0);
  for (std::uint64_t w = 0; w < nw && w < words.size(); ++w) src[w] = words[w];
  // Bits past the length never move in.
  if (nw != 0 && (len & 63) != 0) src[nw - 1] &= columnar::low_bits_mask(len & 63);
  WordVec out(nw, 0);
  const shift_local::ShiftPlan p = shift_local::plan_for(len, periods);
  if (p.m >= len) return out;
  const std::uint64_t q = p.m >> 6;
  const unsigned r = static_cast<unsigned>(p.m & 63);
  for (std::uint64_t w = 0; w < nw; ++w) {
    std::uint64_t v = 0;
    if (p.down) {
      if (w >= q) {
        v = src[w - q] << r;
        if (r != 0 && w >= q + 1) v |= src[w - q - 1] >> (64 - r);
      }
    } else if (w + q < nw) {
      v = src[w + q] >> r;
      if (r != 0 && w + q + 1 < nw) v |= src[w + q + 1] << (64 - r);
    }
    out[w] = v;
  }
  if (nw != 0 && (len & 63) != 0) out[nw - 1] &= columnar::low_bits_mask(len & 63);
  return out;
}

Column fix_shifted_column_dtype(const DType& source, Column shifted, std::int64_t periods) {
  if (periods == 0 || !columnar::column_has_nulls(shifted)) return shifted;
  DType target;
  switch (source.kind()) {
    case DTypeKind::Int64:
    case DTypeKind::Float64:
      target = DType(DTypeKind::Float64);
      break;
    case DTypeKind::BoolNullable:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Float64Nullable:
      target = source;
      break;
    default:
      return shifted;
  }
  if (shifted.dtype() == target) return shifted;
  return columnar::column_astype(shifted, target);
}

Series shift_with_fill(const Series& series, std::int64_t periods, const Scalar& fill) {
  const shift_local::ShiftPlan p = shift_local::plan_for(columnar::column_len(series.values), periods);
  return shift_local::cast_back_to_source_dtype(shift_local::shift_with_fill_paths(series, p, fill), series);
}

Series series_shift(const Series& series, std::int64_t periods) {
  const DType& dtype = series.values.dtype();
  if (index::index_is_empty(series.index)) {
    Column values = columnar::column_clone(series.values);
    if (periods != 0 && dtype.is(DTypeKind::Bool)) {
      values = columnar::column_from_utf8_buffer({}, {0});
    } else if (periods != 0 && dtype.is(DTypeKind::Int64)) {
      values = columnar::column_from_f64_vec({});
    }
    return shift_local::cast_back_to_source_dtype(
        series_new(label_name_clone(series.name), index_clone(series.index), std::move(values)), series);
  }
  const DTypeKind kind = dtype.kind();
  const Scalar fill = kind == DTypeKind::Utf8 || kind == DTypeKind::Timedelta64 || kind == DTypeKind::Datetime64
                          ? types::dtype_missing_scalar(dtype)
                          : Scalar::null(NullKind::NaN);
  const shift_local::ShiftPlan p = shift_local::plan_for(columnar::column_len(series.values), periods);
  Series shifted = shift_local::shift_with_fill_paths(series, p, fill);
  Column fixed = fix_shifted_column_dtype(dtype, std::move(shifted.values), periods);
  Series result = shift_local::rebuild_in_source_dtype(
      series, series_new(std::move(shifted.name), std::move(shifted.index), std::move(fixed)));
  return shift_local::cast_back_to_source_dtype(std::move(result), series);
}

namespace {
namespace shift_local {

Column shift_column_with_fill_into(const DataFrame& frame, std::int64_t periods, const Scalar& fill,
                                   std::uint64_t position, F64Buffer buffer) {
  // Typed columns skip the Series round trip and its copies of the values.
  const Column* column = frame_column_at(frame, position);
  if (column != nullptr) {
    const ShiftPlan p = plan_for(columnar::column_len(*column), periods);
    if (std::optional<Column> typed = shift_typed_column(*column, p, fill, std::move(buffer))) {
      return cast_back_column(std::move(*typed), *column);
    }
  }
  return shift_with_fill(frame_column_series_at(frame, position), periods, fill).values;
}

Column shift_column_into(const DataFrame& frame, std::int64_t periods, std::uint64_t position, F64Buffer buffer) {
  const Column* column = frame_column_at(frame, position);
  QV_CHECK(column != nullptr, "column in bounds");
  const std::uint64_t n = columnar::column_len(*column);
  const ShiftPlan p = plan_for(n, periods);
  if (auto masked = columnar::column_f64_with_validity(*column);
      masked && !columnar::validity_all_valid(*masked->validity)) {
    std::vector<double> out = shifted_values(masked->values, p, 0.0, std::move(buffer));
    WordVec words = shift_validity_bitmap(columnar::validity_to_bitmap(*masked->validity), n, periods);
    Column built = columnar::column_from_f64_vec_with_validity(std::move(out),
                                                              columnar::validity_from_words(std::move(words), n));
    return columnar::column_finish_like(std::move(built), *column);
  }
  // Dense Int64 and Float64 columns: the NaN fill of series_shift, without the Series.
  const DType& dtype = column->dtype();
  if (n != 0 && (dtype.is(DTypeKind::Int64) || dtype.is(DTypeKind::Float64))) {
    if (std::optional<Column> typed = shift_typed_column(*column, p, Scalar::null(NullKind::NaN), std::move(buffer))) {
      return cast_back_column(fix_shifted_column_dtype(dtype, std::move(*typed), periods), *column);
    }
  }
  return series_shift(frame_column_series_at(frame, position), periods).values;
}

// Room for the float results, reserved on the calling thread. A buffer a worker
// allocates comes from its own arena, which returns the pages at every free, so each
// shift would fault them in again; these come back to the caller's arena instead.
std::vector<F64Buffer> reserve_float_outputs(const DataFrame& frame, std::uint64_t n, std::uint64_t rows) {
  std::vector<F64Buffer> out(n);
  if (columnar::column_fan_out_workers(n, rows, kShiftParallelCells) < 2) return out;
  for (std::uint64_t j = 0; j < n; ++j) {
    const Column* column = frame_column_at(frame, j);
    if (column == nullptr) continue;
    const DTypeKind kind = column->dtype().kind();
    if (kind == DTypeKind::Float64 || kind == DTypeKind::Int64) out[j].reserve(rows);
  }
  return out;
}

}  // namespace shift_local
}  // namespace

Column frame_shift_column_with_fill(const DataFrame& frame, std::int64_t periods, const Scalar& fill,
                                    std::uint64_t position) {
  return shift_local::shift_column_with_fill_into(frame, periods, fill, position, {});
}

Column frame_shift_column(const DataFrame& frame, std::int64_t periods, std::uint64_t position) {
  return shift_local::shift_column_into(frame, periods, position, {});
}

DataFrame frame_shift(const DataFrame& frame, std::int64_t periods) {
  if (index::index_is_empty(frame.index)) return frame_clone(frame);
  const std::uint64_t n = column_store_len(frame.store);
  const std::uint64_t rows = frame_row_count(frame);
  std::vector<shift_local::F64Buffer> buffers = shift_local::reserve_float_outputs(frame, n, rows);
  std::vector<Column> columns = columnar::par_map_columns(
      n, rows,
      [&frame, periods, &buffers](std::uint64_t j) {
        return shift_local::shift_column_into(frame, periods, j, std::move(buffers[j]));
      },
      columnar::column_fan_out::kByPosition.with_threshold(kShiftParallelCells));
  return frame_with_columns(frame, std::move(columns));
}

DataFrame frame_shift_with_fill(const DataFrame& frame, std::int64_t periods, const Scalar& fill) {
  const std::uint64_t n = column_store_len(frame.store);
  const std::uint64_t rows = frame_row_count(frame);
  std::vector<shift_local::F64Buffer> buffers = shift_local::reserve_float_outputs(frame, n, rows);
  std::vector<Column> columns = columnar::par_map_columns(
      n, rows,
      [&frame, periods, &fill, &buffers](std::uint64_t j) {
        const Scalar own = fill;  // each worker shifts with its own copy
        return shift_local::shift_column_with_fill_into(frame, periods, own, j, std::move(buffers[j]));
      },
      columnar::column_fan_out::kByPosition.with_threshold(kShiftParallelCells));
  return frame_with_columns(frame, std::move(columns));
}

}  // namespace qv::frame
