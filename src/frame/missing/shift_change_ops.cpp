#include "frame/missing/shift_change_ops.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "dot_kernel/output_buffer.h"
#include "frame/binary/frame_map_bodies.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/model/series_utils.h"
#include "frame/select/shift.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame {

using columnar::Column;
using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace shift_change_ops_local {

using types::kNaT;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What one cell holds, for the number paths.
enum class Cell : std::uint8_t { Missing = 0, Number = 1, Duration = 2, Other = 3 };

// A column read as doubles with the kind of each cell; typed buffers where the column
// has them, its scalars otherwise.
struct NumberLane {
  std::vector<double> x;
  std::vector<Cell> cell;
};

NumberLane number_lane(const Column& column) {
  const std::uint64_t n = columnar::column_len(column);
  NumberLane lane{std::vector<double>(n, 0.0), std::vector<Cell>(n, Cell::Missing)};
  const auto take_masked = [&](auto values, const columnar::ValidityMask& mask) {
    const bool all_valid = columnar::validity_all_valid(mask);
    // One bitmap read up front: a per-row lookup in a run list costs a search each.
    const columnar::WordVec words = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(mask);
    for (std::uint64_t i = 0; i < n; ++i) {
      const double v = static_cast<double>(values[i]);
      if ((all_valid || ((words[i >> 6] >> (i & 63)) & 1ULL) != 0) && !std::isnan(v)) {
        lane.x[i] = v;
        lane.cell[i] = Cell::Number;
      }
    }
  };
  if (auto f = columnar::column_f64_with_validity(column); f && f->values.size() == n) {
    take_masked(f->values, *f->validity);
    return lane;
  }
  if (auto iv = columnar::column_i64_with_validity(column); iv && iv->values.size() == n) {
    take_masked(iv->values, *iv->validity);
    return lane;
  }
  if (auto b = columnar::column_bool_slice(column); b && b->size() == n) {
    for (std::uint64_t i = 0; i < n; ++i) {
      lane.x[i] = (*b)[i] != 0 ? 1.0 : 0.0;
      lane.cell[i] = Cell::Number;
    }
    return lane;
  }
  const auto values = columnar::column_values(column);
  for (std::uint64_t i = 0; i < n && i < values.size(); ++i) {
    const Scalar& s = values[i];
    if (s.is_missing()) continue;
    if (s.is(ScalarTag::Timedelta64)) {
      lane.x[i] = static_cast<double>(s.as_timedelta_ns());
      lane.cell[i] = Cell::Duration;
    } else if (const auto v = types::scalar_to_number(s)) {
      lane.x[i] = *v;
      lane.cell[i] = Cell::Number;
    } else {
      lane.cell[i] = Cell::Other;
    }
  }
  return lane;
}

enum class Fill : std::uint8_t { None, Forward, Backward };

// Missing cells take the nearest present cell before (forward) or after (backward) them,
// at most `limit` in one run of missing cells.
void fill_lane(NumberLane& lane, Fill fill, std::optional<std::uint64_t> limit) {
  if (fill == Fill::None) return;
  const std::uint64_t n = lane.x.size();
  std::optional<std::uint64_t> last;
  std::uint64_t run = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t i = fill == Fill::Forward ? k : n - 1 - k;
    if (lane.cell[i] != Cell::Missing) {
      last = i;
      run = 0;
      continue;
    }
    if (last && (!limit || run < *limit)) {
      lane.x[i] = lane.x[*last];
      lane.cell[i] = lane.cell[*last];
    }
    ++run;
  }
}

// `f32`: the quotient and the subtraction run in single precision, as float32 data would.
Column pct_of_lane(const NumberLane& lane, std::int64_t periods, bool f32 = false) {
  const std::uint64_t n = lane.x.size();
  std::vector<double> out(n, 0.0);
  columnar::WordVec bits(columnar::word_count_for(n), 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto j = lagged_position(i, n, periods);
    if (!j) continue;
    const Cell a = lane.cell[i];
    const Cell b = lane.cell[*j];
    if (a != b || (a != Cell::Number && a != Cell::Duration)) continue;
    const double q = lane.x[i] / lane.x[*j];
    const double r = f32 ? static_cast<double>(static_cast<float>(q) - 1.0F) : q - 1.0;
    if (std::isnan(r)) continue;
    out[i] = r;
    bits[i >> 6] |= 1ULL << (i & 63);
  }
  return columnar::column_from_f64_vec_with_validity(std::move(out), columnar::validity_from_words(std::move(bits), n));
}

// pct_of_lane straight from a typed buffer, in one pass and without the lane; a cell is
// missing when invalid or NaN.
template <bool F32, class T>
Column pct_typed(std::span<const T> x, const columnar::ValidityMask& mask, std::int64_t periods) {
  const std::uint64_t n = x.size();
  const std::uint64_t lag =
      periods >= 0 ? static_cast<std::uint64_t>(periods) : std::uint64_t{0} - static_cast<std::uint64_t>(periods);
  const std::uint64_t paired = lag < n ? n - lag : 0;
  const bool all_valid = columnar::validity_all_valid(mask);
  // One bitmap read up front: a per-row lookup in a run list costs a search each.
  const columnar::WordVec words = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(mask);
  const auto present = [&](std::uint64_t i) {
    return (all_valid || ((words[i >> 6] >> (i & 63)) & 1ULL) != 0) && !std::isnan(static_cast<double>(x[i]));
  };
  std::vector<double> out;
  out.reserve(n);
  dot::advise_huge_pages(out.data(), n * sizeof(double));
  out.resize(n, 0.0);
  columnar::WordVec bits(columnar::word_count_for(n), 0);
  // Down (periods >= 0) row i compares with i - lag, up with i + lag.
  const std::uint64_t i0 = periods >= 0 ? lag : 0;
  const std::uint64_t j0 = periods >= 0 ? 0 : lag;
  for (std::uint64_t k = 0; k < paired; ++k) {
    const std::uint64_t i = i0 + k;
    const std::uint64_t j = j0 + k;
    if (!present(i) || !present(j)) continue;
    const double q = static_cast<double>(x[i]) / static_cast<double>(x[j]);
    const double r = F32 ? static_cast<double>(static_cast<float>(q) - 1.0F) : q - 1.0;
    if (std::isnan(r)) continue;
    out[i] = r;
    bits[i >> 6] |= 1ULL << (i & 63);
  }
  return columnar::column_from_f64_vec_with_validity(std::move(out), columnar::validity_from_words(std::move(bits), n));
}

// fill_lane over a typed buffer: the values as doubles and a bitmap of the cells that
// hold a number after the fill.
template <class T>
std::pair<std::vector<double>, columnar::WordVec> filled_numbers(std::span<const T> x, const columnar::ValidityMask& mask,
                                                                Fill fill, std::optional<std::uint64_t> limit) {
  const std::uint64_t n = x.size();
  const bool all_valid = columnar::validity_all_valid(mask);
  const columnar::WordVec words = all_valid ? columnar::WordVec{} : columnar::validity_to_bitmap(mask);
  std::vector<double> v;
  v.reserve(n);
  dot::advise_huge_pages(v.data(), n * sizeof(double));
  for (const T e : x) v.push_back(static_cast<double>(e));
  columnar::WordVec has(columnar::word_count_for(n), 0);
  for (std::uint64_t i = 0; i < n; ++i)
    if ((all_valid || ((words[i >> 6] >> (i & 63)) & 1ULL) != 0) && !std::isnan(v[i])) has[i >> 6] |= 1ULL << (i & 63);
  const auto present = [&has](std::uint64_t i) { return ((has[i >> 6] >> (i & 63)) & 1ULL) != 0; };
  std::optional<std::uint64_t> last;
  std::uint64_t run = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t i = fill == Fill::Forward ? k : n - 1 - k;
    if (present(i)) {
      last = i;
      run = 0;
      continue;
    }
    if (last && (!limit || run < *limit)) {
      v[i] = v[*last];
      has[i >> 6] |= 1ULL << (i & 63);
    }
    ++run;
  }
  return {std::move(v), std::move(has)};
}

// An invalid or NaN cell anywhere.
template <class T>
bool has_gap(std::span<const T> x, const columnar::ValidityMask& mask) {
  if (!columnar::validity_all_valid(mask)) return true;
  bool nan = false;
  for (const T e : x) nan |= std::isnan(static_cast<double>(e));
  return nan;
}

template <bool F32, class T>
std::optional<Column> pct_typed_filled(std::span<const T> x, const columnar::ValidityMask& mask, std::int64_t periods,
                                       Fill fill, std::optional<std::uint64_t> limit) {
  // Without a gap the fill changes nothing; with one, divide the filled numbers.
  if (fill == Fill::None || !has_gap(x, mask)) return pct_typed<F32>(x, mask, periods);
  auto [v, has] = filled_numbers(x, mask, fill, limit);
  const std::uint64_t n = x.size();
  const columnar::ValidityMask filled = columnar::validity_from_words(std::move(has), n);
  return pct_typed<F32, double>(v, filled, periods);
}

// The typed route of series_pct_change for Float64 and Int64 buffers; none for the rest.
std::optional<Column> pct_typed_column(const Column& values, std::int64_t periods, Fill fill,
                                       std::optional<std::uint64_t> limit, bool f32) {
  if (values.categories() != nullptr) return std::nullopt;
  const std::uint64_t n = columnar::column_len(values);
  if (auto f = columnar::column_f64_with_validity(values); f && f->values.size() == n) {
    return f32 ? pct_typed_filled<true>(f->values, *f->validity, periods, fill, limit)
               : pct_typed_filled<false>(f->values, *f->validity, periods, fill, limit);
  }
  if (f32) return std::nullopt;
  if (auto iv = columnar::column_i64_with_validity(values); iv && iv->values.size() == n)
    return pct_typed_filled<false>(iv->values, *iv->validity, periods, fill, limit);
  return std::nullopt;
}

Fill parse_fill(std::optional<std::string_view> method) {
  if (!method) return Fill::None;
  if (*method == "pad" || *method == "ffill") return Fill::Forward;
  if (*method == "bfill" || *method == "backfill") return Fill::Backward;
  throw FrameError::compatibility_rejected(
      fmt::format("fill_method must be one of ['ffill', 'pad', 'bfill', 'backfill'], got '{}'", *method));
}

// The dtypes whose differences series_diff computes down a column.
bool diffable(const types::DType& d) {
  switch (d.kind()) {
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable:
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable:
    case DTypeKind::Timedelta64:
    case DTypeKind::Datetime64: return true;
    default: return false;
  }
}

std::vector<const Column*> frame_columns(const DataFrame& frame) {
  const std::uint64_t c = frame_shape(frame).second;
  std::vector<const Column*> cols(c);
  for (std::uint64_t j = 0; j < c; ++j) {
    cols[j] = frame_column_at(frame, j);
    QV_CHECK(cols[j] != nullptr, "column in bounds");
  }
  return cols;
}

// Each column rebuilt from its position by `work`, the columns fanned out over workers.
template <class Work>
DataFrame map_columns_by_position(const DataFrame& frame, const Work& work) {
  const auto [rows, c] = frame_shape(frame);
  return frame_with_columns(frame, columnar::par_map_columns(c, rows, work, columnar::column_fan_out::kByPosition));
}

// Durations or instants (all of one kind and zone) subtract as nanoseconds.
std::optional<DTypeKind> temporal_kind(const std::vector<const Column*>& cols) {
  if (cols.empty()) return std::nullopt;
  const types::DType& first = cols[0]->dtype();
  if (!first.is(DTypeKind::Timedelta64) && !first.is(DTypeKind::Datetime64)) return std::nullopt;
  for (const Column* c : cols)
    if (!(c->dtype() == first)) return std::nullopt;
  return first.kind();
}

}  // namespace shift_change_ops_local
}  // namespace

std::optional<std::uint64_t> lagged_position(std::uint64_t i, std::uint64_t n, std::int64_t periods) {
  using namespace shift_change_ops_local;
  if (i >= n) return std::nullopt;
  if (periods >= 0) {
    const auto p = static_cast<std::uint64_t>(periods);
    if (i < p) return std::nullopt;
    return i - p;
  }
  // |periods| without negating INT64_MIN.
  const std::uint64_t p = static_cast<std::uint64_t>(-(periods + 1)) + 1;
  if (p >= n - i) return std::nullopt;
  return i + p;
}

DataFrame frame_diff(const DataFrame& frame, std::int64_t periods) {
  using namespace shift_change_ops_local;
  return map_columns_by_position(frame, [&frame, periods](std::uint64_t p) -> Column {
    const Column* column = frame_column_at(frame, p);
    QV_CHECK(column != nullptr, "column in bounds");
    if (!diffable(column->dtype())) return columnar::column_clone(*column);
    return series_diff(frame_column_series_at(frame, p), periods).values;
  });
}

DataFrame frame_diff_rows(const DataFrame& frame, std::int64_t periods) {
  using namespace shift_change_ops_local;
  const std::uint64_t n = frame_shape(frame).first;
  const std::vector<const Column*> cols = frame_columns(frame);
  const std::uint64_t c = cols.size();
  std::vector<Column> out;
  out.reserve(c);
  if (temporal_kind(cols)) {
    std::vector<std::span<const Scalar>> cells(c);
    for (std::uint64_t j = 0; j < c; ++j) cells[j] = columnar::column_values(*cols[j]);
    const auto ns_of = [](const Scalar& s) -> std::optional<std::int64_t> {
      if (s.is_missing()) return std::nullopt;
      if (s.is(ScalarTag::Timedelta64)) return s.as_timedelta_ns();
      if (s.is(ScalarTag::Datetime64)) return s.as_datetime_ns();
      return std::nullopt;
    };
    for (std::uint64_t j = 0; j < c; ++j) {
      std::vector<Scalar> v(n, Scalar::timedelta64(kNaT));
      if (const auto s = lagged_position(j, c, periods)) {
        for (std::uint64_t r = 0; r < n; ++r) {
          const auto a = ns_of(cells[j][r]);
          const auto b = ns_of(cells[*s][r]);
          std::int64_t d = 0;
          if (a && b && !__builtin_sub_overflow(*a, *b, &d) && d != kNaT) v[r] = Scalar::timedelta64(d);
        }
      }
      out.push_back(columnar::column_new(types::DType(DTypeKind::Timedelta64), std::move(v)));
    }
    return frame_with_columns(frame, std::move(out));
  }
  std::vector<NumberLane> lanes;
  lanes.reserve(c);
  for (const Column* col : cols) lanes.push_back(number_lane(*col));
  for (std::uint64_t j = 0; j < c; ++j) {
    std::vector<double> v(n, kNaN);
    if (const auto s = lagged_position(j, c, periods)) {
      const NumberLane& a = lanes[j];
      const NumberLane& b = lanes[*s];
      for (std::uint64_t r = 0; r < n; ++r) {
        // A present cell that is not a number is refused with the conversion's own error.
        if (a.cell[r] == Cell::Duration || a.cell[r] == Cell::Other)
          (void)types::scalar_to_number_or_text(columnar::column_values(*cols[j])[r]);
        if (b.cell[r] == Cell::Duration || b.cell[r] == Cell::Other)
          (void)types::scalar_to_number_or_text(columnar::column_values(*cols[*s])[r]);
        if (a.cell[r] == Cell::Number && b.cell[r] == Cell::Number) v[r] = a.x[r] - b.x[r];
      }
    }
    out.push_back(columnar::column_from_f64_vec_nan_scan(std::move(v)));
  }
  return frame_with_columns(frame, std::move(out));
}

DataFrame frame_shift_columns_with(const DataFrame& frame, std::int64_t periods, const Column& filler) {
  using namespace shift_change_ops_local;
  const std::vector<const Column*> cols = frame_columns(frame);
  const std::uint64_t c = cols.size();
  std::vector<Column> out;
  out.reserve(c);
  for (std::uint64_t i = 0; i < c; ++i) {
    const auto s = lagged_position(i, c, periods);
    out.push_back(columnar::column_clone(s ? *cols[*s] : filler));
  }
  return frame_with_columns(frame, std::move(out));
}

DataFrame frame_shift_columns(const DataFrame& frame, std::int64_t periods) {
  using namespace shift_change_ops_local;
  const auto [n, c] = frame_shape(frame);
  if (c == 0) return frame_with_columns(frame, {});
  const Column* edge = frame_column_at(frame, periods > 0 ? 0 : c - 1);
  QV_CHECK(edge != nullptr, "column in bounds");
  // Shifting the edge column by its whole length leaves the missing value of its dtype.
  const auto rows = static_cast<std::int64_t>(n);
  const Series shifted =
      series_shift(series_new_named_str("", index_clone(frame.index), *edge), periods > 0 ? rows : -rows);
  return frame_shift_columns_with(frame, periods, shifted.values);
}

DataFrame frame_shift_columns_fill(const DataFrame& frame, std::int64_t periods, const Scalar& fill) {
  using namespace shift_change_ops_local;
  const auto [n, c] = frame_shape(frame);
  if (c == 0) return frame_with_columns(frame, {});
  const Column filler = columnar::column_from_scalars(std::vector<Scalar>(n, fill));
  return frame_shift_columns_with(frame, periods, filler);
}

Series series_pct_change(const Series& series, std::int64_t periods, std::optional<std::string_view> fill_method,
                         std::optional<std::uint64_t> limit) {
  using namespace shift_change_ops_local;
  const Column& values = series.values;
  switch (values.dtype().kind()) {
    case DTypeKind::BoolNullable:
      throw FrameError::compatibility_rejected("operator 'truediv' not implemented for bool dtypes",
                                               ErrorCategory::TypeError);
    case DTypeKind::Utf8:
      throw FrameError::compatibility_rejected("unsupported operand type(s) for /: 'str' and 'str'",
                                               ErrorCategory::TypeError);
    case DTypeKind::Datetime64:
      throw FrameError::compatibility_rejected("cannot perform __truediv__ with this index type: DatetimeArray",
                                               ErrorCategory::TypeError);
    default: break;
  }
  const Fill fill = parse_fill(fill_method);
  const bool f32 = values.narrow_width() == types::NarrowWidth::Float32;
  const bool f32_steps = f32 && values.dtype().is(DTypeKind::Float64);
  std::optional<Column> typed = pct_typed_column(values, periods, fill, limit, f32_steps);
  if (!typed) {
    NumberLane lane = number_lane(values);
    // Without missing cells the fill changes nothing.
    fill_lane(lane, fill, limit);
    typed = pct_of_lane(lane, periods, f32_steps);
  }
  Column result = std::move(*typed);
  if (f32) result = columnar::column_finish_like(std::move(result), values);
  if (values.dtype().is(DTypeKind::Int64Nullable) || values.dtype().is(DTypeKind::Float64Nullable))
    result = columnar::column_astype(result, types::DType(DTypeKind::Float64Nullable));
  return series_from_parts(series.name, index_clone(series.index), std::move(result));
}

DataFrame frame_pct_change_rows(const DataFrame& frame, std::int64_t periods,
                                std::optional<std::string_view> fill_method, std::optional<std::uint64_t> limit) {
  using namespace shift_change_ops_local;
  return map_columns_by_position(frame, [&frame, periods, fill_method, limit](std::uint64_t p) -> Column {
    return series_pct_change(frame_column_series_at(frame, p), periods, fill_method, limit).values;
  });
}

DataFrame frame_pct_change_columns(const DataFrame& frame, std::int64_t periods) {
  using namespace shift_change_ops_local;
  const std::uint64_t n = frame_shape(frame).first;
  const std::vector<const Column*> cols = frame_columns(frame);
  const std::uint64_t c = cols.size();
  std::vector<NumberLane> lanes;
  lanes.reserve(c);
  for (const Column* col : cols) lanes.push_back(number_lane(*col));
  // Forward fill along each row, whatever fill method the caller named.
  for (std::uint64_t r = 0; r < n; ++r) {
    std::optional<std::uint64_t> last;
    for (std::uint64_t j = 0; j < c; ++j) {
      if (lanes[j].cell[r] != Cell::Missing) {
        last = j;
      } else if (last) {
        lanes[j].x[r] = lanes[*last].x[r];
        lanes[j].cell[r] = lanes[*last].cell[r];
      }
    }
  }
  std::vector<Column> out;
  out.reserve(c);
  for (std::uint64_t j = 0; j < c; ++j) {
    std::vector<double> v(n, kNaN);
    if (const auto s = lagged_position(j, c, periods)) {
      const NumberLane& a = lanes[j];
      const NumberLane& b = lanes[*s];
      for (std::uint64_t r = 0; r < n; ++r) {
        if (a.cell[r] != b.cell[r]) continue;
        if (a.cell[r] == Cell::Number) v[r] = a.x[r] / b.x[r] - 1.0;
        if (a.cell[r] == Cell::Duration) v[r] = (a.x[r] - b.x[r]) / b.x[r];
      }
    }
    out.push_back(columnar::column_from_f64_vec_nan_scan(std::move(v)));
  }
  return frame_with_columns(frame, std::move(out));
}

}  // namespace qv::frame
