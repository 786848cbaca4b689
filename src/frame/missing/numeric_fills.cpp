#include "frame/missing/numeric_fills.h"

#include <cmath>
#include <limits>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "types/dtype.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace numeric_fills_local {

constexpr double nf_kNaN = std::numeric_limits<double>::quiet_NaN();

// The values as doubles, NaN where missing; refuses non-numeric columns.
std::vector<double> nf_numeric_values(const DataFrame& frame, std::uint64_t j, std::string_view op) {
  const Column* column = frame_column_at(frame, j);
  QV_CHECK(column != nullptr, "column in bounds");
  using types::DTypeKind;
  const types::DType& d = column->dtype();
  const bool numeric = d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable) || d.is(DTypeKind::Int64) ||
                       d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Float64) || d.is(DTypeKind::Float64Nullable);
  if (!numeric) {
    throw FrameError::compatibility_rejected(
        fmt::format("cannot compute {} of column '{}' with dtype {}", op, column_name_at(frame, j).value_or(""),
                    types::dtype_name(d)),
        ErrorCategory::TypeError);
  }
  const Column f64 = d.is(DTypeKind::Float64) ? *column : columnar::column_astype(*column, types::DType(DTypeKind::Float64));
  const auto view = columnar::column_f64_with_validity(f64);
  QV_CHECK(view.has_value(), "float64 values");
  std::vector<double> out(view->values.begin(), view->values.end());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!columnar::validity_is_valid(*view->validity, i)) out[i] = nf_kNaN;
  }
  return out;
}

// The frame's numeric values as vectors along the axis: columns (axis 0) or rows (axis 1).
std::vector<std::vector<double>> nf_lanes(const DataFrame& frame, int axis, std::string_view op) {
  const auto [rows, width] = frame_shape(frame);
  std::vector<std::vector<double>> cols;
  cols.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) cols.push_back(nf_numeric_values(frame, j, op));
  if (axis == 0) return cols;
  std::vector<std::vector<double>> out(rows, std::vector<double>(width));
  for (std::uint64_t j = 0; j < width; ++j) {
    for (std::uint64_t i = 0; i < rows; ++i) out[i][j] = cols[j][i];
  }
  return out;
}

DataFrame nf_from_lanes(const DataFrame& frame, std::vector<std::vector<double>> lanes_in, int axis) {
  const auto [rows, width] = frame_shape(frame);
  std::vector<Column> columns;
  columns.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) {
    std::vector<double> v;
    if (axis == 0) {
      v = std::move(lanes_in[j]);
    } else {
      v.resize(rows);
      for (std::uint64_t i = 0; i < rows; ++i) v[i] = lanes_in[i][j];
    }
    columns.push_back(columnar::column_from_f64_vec(std::move(v)));
  }
  return frame_with_columns(frame, std::move(columns));
}

void nf_fill_lane(std::vector<double>& v, FillDirection fill, std::optional<std::uint64_t> limit) {
  if (fill == FillDirection::None) return;
  const std::size_t n = v.size();
  auto step = [&](std::size_t i, double& last, std::uint64_t& run) {
    if (!std::isnan(v[i])) {
      last = v[i];
      run = 0;
    } else if (!std::isnan(last) && (!limit || run < *limit)) {
      v[i] = last;
      ++run;
    }
  };
  double last = nf_kNaN;
  std::uint64_t run = 0;
  if (fill == FillDirection::Forward) {
    for (std::size_t i = 0; i < n; ++i) step(i, last, run);
  } else {
    for (std::size_t i = n; i-- > 0;) step(i, last, run);
  }
}

void nf_pct_lane(std::vector<double>& v, std::int64_t periods) {
  const auto n = static_cast<std::int64_t>(v.size());
  std::vector<double> out(v.size(), nf_kNaN);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t p = i - periods;
    if (p < 0 || p >= n) continue;
    out[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i)] / v[static_cast<std::size_t>(p)] - 1.0;
  }
  v = std::move(out);
}

void nf_interpolate_lane(std::vector<double>& v, std::optional<std::uint64_t> limit, LimitDirection dir, LimitArea area,
                         const std::vector<double>* x) {
  const std::size_t n = v.size();
  std::vector<std::size_t> present;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isnan(v[i])) present.push_back(i);
  }
  if (present.empty()) return;
  const std::vector<double> src = v;
  const bool fwd = dir != LimitDirection::Backward;
  const bool bwd = dir != LimitDirection::Forward;
  // Whether the k-th missing value of a gap (of `len`) may be filled under the limit.
  auto allowed = [&](std::size_t k, std::size_t len, bool has_left, bool has_right) {
    if (!limit) return (fwd && has_left) || (bwd && has_right);
    const bool from_left = fwd && has_left && k < *limit;
    const bool from_right = bwd && has_right && (len - 1 - k) < *limit;
    return from_left || from_right;
  };
  // Interior gaps.
  if (area != LimitArea::Outside) {
    for (std::size_t g = 0; g + 1 < present.size(); ++g) {
      const std::size_t a = present[g], b = present[g + 1];
      const std::size_t len = b - a - 1;
      for (std::size_t i = a + 1; i < b; ++i) {
        if (!allowed(i - a - 1, len, true, true)) continue;
        const double t = x ? ((*x)[i] - (*x)[a]) / ((*x)[b] - (*x)[a])
                           : static_cast<double>(i - a) / static_cast<double>(b - a);
        v[i] = src[a] + (src[b] - src[a]) * t;
      }
    }
  }
  if (area == LimitArea::Inside) return;
  // Leading values take the first present one (backward), trailing ones the last (forward).
  const std::size_t first = present.front(), last = present.back();
  for (std::size_t i = 0; i < first; ++i) {
    if (allowed(i, first, false, true)) v[i] = src[first];
  }
  for (std::size_t i = last + 1; i < n; ++i) {
    if (allowed(i - last - 1, n - last - 1, true, false)) v[i] = src[last];
  }
}

}  // namespace numeric_fills_local
}  // namespace

using namespace numeric_fills_local;

DataFrame frame_pct_change(const DataFrame& frame, std::int64_t periods, FillDirection fill,
                           std::optional<std::uint64_t> limit, int axis) {
  std::vector<std::vector<double>> ls = nf_lanes(frame, axis, "pct_change");
  for (auto& lane : ls) {
    nf_fill_lane(lane, fill, limit);
    nf_pct_lane(lane, periods);
  }
  return nf_from_lanes(frame, std::move(ls), axis);
}


DataFrame frame_interpolate_linear(const DataFrame& frame, int axis, std::optional<std::uint64_t> limit,
                                   LimitDirection direction, LimitArea area, const std::vector<double>* x) {
  std::vector<std::vector<double>> ls = nf_lanes(frame, axis, "interpolate");
  for (auto& lane : ls) {
    QV_CHECK(x == nullptr || x->size() == lane.size(), "one coordinate per position");
    nf_interpolate_lane(lane, limit, direction, area, x);
  }
  return nf_from_lanes(frame, std::move(ls), axis);
}

}  // namespace qv::frame
