// Clip of a whole frame: scalar bounds column by column (parallel), and bound Series
// indexed by column labels or by row labels.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/frame_maps.h"
#include "frame/elementwise/clip_ops.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/row_ops.h"
#include "index/get_loc.h"
#include "index/index_meta.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace clip_frame_local {

using types::DTypeKind;
using types::Scalar;

bool clippable(const Column& column) {
  const types::DType d = columnar::column_dtype(column);
  return d.is(DTypeKind::Bool) || d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64);
}

// A bound's usable number at one label: absent bound -> not given (outer none); a label
// that is missing or repeated, or a value that is not a number -> given without a number.
struct BoundAt {
  bool given = false;
  std::optional<double> value;
};

BoundAt bound_at(const Series* bound, const IndexLabel& label) {
  if (bound == nullptr) return {};
  BoundAt out{true, std::nullopt};
  const std::optional<std::uint64_t> pos = index::index_get_loc(bound->index, label);
  if (!pos || !index::index_is_unique(bound->index)) return out;
  const std::optional<Scalar> v = columnar::column_scalar_at(bound->values, *pos);
  if (!v || v->is_missing()) return out;
  const std::optional<double> x = types::scalar_to_number(*v);
  if (x && !std::isnan(*x)) out.value = x;
  return out;
}

Column all_nan_column(std::uint64_t rows) {
  return columnar::column_from_f64_vec_nan_scan(std::vector<double>(rows, std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace clip_frame_local
}  // namespace

DataFrame frame_clip_scalar(const DataFrame& frame, std::optional<double> lower, std::optional<double> upper) {
  std::vector<Column> columns = map_frame_columns_parallel(frame, [&](std::uint64_t i) {
    return series_clip(frame_column_series_at(frame, i), lower, upper).values;
  });
  return frame_with_columns(frame, std::move(columns));
}

DataFrame frame_clip_by_column_bounds(const DataFrame& frame, const Series* lower, const Series* upper) {
  using namespace clip_frame_local;
  const auto [rows, cols] = frame_shape(frame);
  std::vector<Column> columns;
  columns.reserve(cols);
  for (std::uint64_t i = 0; i < cols; ++i) {
    const Column& column = *frame_column_at(frame, i);
    if (!clippable(column)) {
      columns.push_back(column);
      continue;
    }
    const IndexLabel label = frame_column_label(frame, column_name_at(frame, i).value_or(""));
    const BoundAt lo = bound_at(lower, label), hi = bound_at(upper, label);
    if ((lo.given && !lo.value) || (hi.given && !hi.value)) {
      columns.push_back(all_nan_column(rows));
      continue;
    }
    columns.push_back(series_clip(frame_column_series_at(frame, i), lo.value, hi.value).values);
  }
  return frame_with_columns(frame, std::move(columns));
}

DataFrame frame_clip_by_row_bounds(const DataFrame& frame, const Series* lower, const Series* upper) {
  using namespace clip_frame_local;
  const auto [rows, cols] = frame_shape(frame);
  // Per row: the bound, or none; `marked` rows are those a given bound does not hold.
  std::vector<std::optional<double>> lo(rows), hi(rows);
  std::vector<std::uint8_t> marked(rows, 0);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const IndexLabel label = frame.index.labels().label_at(r);
    const BoundAt l = bound_at(lower, label), h = bound_at(upper, label);
    lo[r] = l.value;
    hi[r] = h.value;
    auto lacks = [&](const Series* b) {
      if (b == nullptr) return false;
      return !index::index_get_loc(b->index, label) || !index::index_is_unique(b->index);
    };
    marked[r] = lacks(lower) || lacks(upper) ? 1 : 0;
  }
  std::vector<Column> columns;
  columns.reserve(cols);
  for (std::uint64_t i = 0; i < cols; ++i) {
    const Column& column = *frame_column_at(frame, i);
    if (!clippable(column)) {
      columns.push_back(column);
      continue;
    }
    const bool is_int = columnar::column_dtype(column).is(DTypeKind::Int64);
    std::span<const Scalar> values = columnar::column_values(column);
    std::vector<Scalar> out;
    out.reserve(rows);
    bool stays_int = is_int;
    for (std::uint64_t r = 0; r < rows; ++r) {
      const Scalar& v = values[r];
      if (marked[r]) {
        out.push_back(Scalar::null(types::NullKind::NaN));
        stays_int = false;
        continue;
      }
      if (v.is_missing()) {
        out.push_back(v);
        stays_int = false;
        continue;
      }
      double x = types::scalar_to_number_or_text(v);
      if (lo[r]) x = std::max(x, *lo[r]);
      if (hi[r]) x = std::min(x, *hi[r]);
      if (std::trunc(x) != x || std::fabs(x) >= 9223372036854775808.0) stays_int = false;
      out.push_back(Scalar::float64(x));
    }
    if (stays_int) {
      for (Scalar& s : out) s = Scalar::int64(static_cast<std::int64_t>(s.as_f64()));
      columns.push_back(columnar::column_new(DTypeKind::Int64, std::move(out)));
    } else {
      columns.push_back(columnar::column_new(DTypeKind::Float64, std::move(out)));
    }
  }
  return frame_with_columns(frame, std::move(columns));
}

}  // namespace qv::frame
