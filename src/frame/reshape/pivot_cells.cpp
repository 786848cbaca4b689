#include "frame/reshape/pivot_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/frame_error.h"
#include "frame/select/row_keys.h"
#include "types/dtype.h"

namespace qv::frame {

std::optional<PivotAgg> pivot_agg_from_name(std::string_view name) {
  if (name == "mean") return PivotAgg::Mean;
  if (name == "sum") return PivotAgg::Sum;
  if (name == "count") return PivotAgg::Count;
  if (name == "min") return PivotAgg::Min;
  if (name == "max") return PivotAgg::Max;
  if (name == "median") return PivotAgg::Median;
  if (name == "size") return PivotAgg::Size;
  return std::nullopt;
}

std::vector<std::vector<double>> pivot_cells(const Column& values, std::span<const std::int64_t> row_group,
                                             std::uint64_t row_groups, std::span<const std::int64_t> col_group,
                                             std::uint64_t col_groups, PivotAgg agg) {
  const std::uint64_t rows = row_group.size();
  QV_CHECK(col_group.size() == rows && columnar::column_len(values) == rows, "pivot inputs of one length");
  std::vector<double> x(rows, std::numeric_limits<double>::quiet_NaN());
  using types::DTypeKind;
  const types::DType& d = values.dtype();
  const bool numeric = d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable) || d.is(DTypeKind::Int64) ||
                       d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Float64) || d.is(DTypeKind::Float64Nullable);
  if (agg == PivotAgg::Count && !numeric) {
    // Counting needs only which values are present.
    const std::vector<std::int64_t> codes = column_dense_codes(values, /*missing_sentinel=*/true);
    for (std::uint64_t i = 0; i < rows; ++i) x[i] = codes[i] < 0 ? x[i] : 0.0;
  } else if (agg != PivotAgg::Size) {
    const Column f64 = values.dtype().is(types::DTypeKind::Float64)
                           ? values
                           : columnar::column_astype(values, types::DType(types::DTypeKind::Float64));
    const auto view = columnar::column_f64_with_validity(f64);
    QV_CHECK(view.has_value(), "float64 values");
    for (std::uint64_t i = 0; i < rows; ++i) {
      if (columnar::validity_is_valid(*view->validity, i)) x[i] = view->values[i];
    }
  }
  const std::uint64_t cells = row_groups * col_groups;
  std::vector<double> acc(cells, 0.0);
  std::vector<std::uint64_t> n(cells, 0);
  std::vector<std::uint8_t> reached(cells, 0);
  std::vector<std::vector<double>> samples(agg == PivotAgg::Median ? cells : 0);
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (row_group[i] < 0 || col_group[i] < 0) continue;
    const std::uint64_t cell = static_cast<std::uint64_t>(col_group[i]) * row_groups + static_cast<std::uint64_t>(row_group[i]);
    QV_CHECK(cell < cells, "group in bounds");
    reached[cell] = 1;
    if (agg == PivotAgg::Size) {
      ++n[cell];
      continue;
    }
    if (std::isnan(x[i])) continue;
    switch (agg) {
      case PivotAgg::Min: acc[cell] = n[cell] == 0 ? x[i] : std::min(acc[cell], x[i]); break;
      case PivotAgg::Max: acc[cell] = n[cell] == 0 ? x[i] : std::max(acc[cell], x[i]); break;
      case PivotAgg::Median: samples[cell].push_back(x[i]); break;
      default: acc[cell] += x[i]; break;
    }
    ++n[cell];
  }
  std::vector<std::vector<double>> out(col_groups, std::vector<double>(row_groups));
  for (std::uint64_t c = 0; c < col_groups; ++c) {
    for (std::uint64_t r = 0; r < row_groups; ++r) {
      const std::uint64_t cell = c * row_groups + r;
      double v = std::numeric_limits<double>::quiet_NaN();
      if (!reached[cell]) {
        out[c][r] = v;
        continue;
      }
      switch (agg) {
        case PivotAgg::Count:
        case PivotAgg::Size: v = static_cast<double>(n[cell]); break;
        case PivotAgg::Mean:
          if (n[cell]) v = acc[cell] / static_cast<double>(n[cell]);
          break;
        case PivotAgg::Median:
          if (!samples[cell].empty()) {
            auto& s = samples[cell];
            std::sort(s.begin(), s.end());
            const std::size_t m = s.size() / 2;
            v = s.size() % 2 ? s[m] : (s[m - 1] + s[m]) / 2.0;
          }
          break;
        case PivotAgg::Sum: v = acc[cell]; break;
        default:
          if (n[cell]) v = acc[cell];
          break;
      }
      out[c][r] = v;
    }
  }
  return out;
}

}  // namespace qv::frame
