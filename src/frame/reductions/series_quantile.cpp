#include "frame/reductions/series_quantile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "frame/model/debug_render.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/order_stats.h"
#include "frame/reductions/series_order_stats.h"
#include "types/float_text.h"

namespace qv::frame {

types::Scalar series_quantile(const Series& series, std::string_view interpolation, double q) {
  using types::ScalarTag;
  if (!(q >= 0.0 && q <= 1.0)) {
    throw FrameError::compatibility_rejected(
        fmt::format("quantile must be between 0 and 1, got {}", types::format_float(q)));
  }
  const std::optional<QuantileInterpolation> how = parse_quantile_interpolation(interpolation);
  if (!how) {
    throw FrameError::compatibility_rejected(fmt::format(
        "quantile: interpolation must be one of 'linear', 'lower', 'higher', 'nearest', 'midpoint', got {}",
        interpolation));
  }
  // A column built from float32 data interpolates over the float32 difference.
  const QuantileLerp lerp = series.values.narrow_width() == types::NarrowWidth::Float32 ? lerp_f32_diff : lerp_f64;
  if (const std::optional<NumberCells> cells = large_number_cells(series.values)) {
    const RadixCounts counts = radix_counts(*cells);
    if (counts.count == 0) return types::Scalar::null(types::NullKind::NaN);
    if (!counts.negative_zero) return types::Scalar::float64(quantile_of_cells(*cells, counts, *how, lerp, q));
  }
  if (std::optional<PresentNumbers> numbers = present_numbers(series.values)) {
    if (numbers->values.empty()) return types::Scalar::null(types::NullKind::NaN);
    return types::Scalar::float64(quantile_f64_row_order(*numbers, *how, lerp, q));
  }
  std::vector<double> xs;
  std::vector<std::int64_t> ns;
  std::optional<ScalarTag> temporal;
  for (const types::Scalar& v : columnar::column_values(series.values)) {
    if (v.is_missing()) continue;
    switch (v.tag()) {
      case ScalarTag::Bool: xs.push_back(v.as_bool() ? 1.0 : 0.0); break;
      case ScalarTag::Int64: xs.push_back(static_cast<double>(v.as_int64())); break;
      case ScalarTag::Float64: xs.push_back(v.as_f64()); break;
      case ScalarTag::Timedelta64:
      case ScalarTag::Datetime64: {
        if (temporal && *temporal != v.tag()) {
          throw FrameError::compatibility_rejected("quantile: values of mixed kinds", ErrorCategory::TypeError);
        }
        temporal = v.tag();
        ns.push_back(v.tag() == ScalarTag::Timedelta64 ? v.as_timedelta_ns() : v.as_datetime_ns());
        break;
      }
      default:
        throw FrameError::compatibility_rejected(
            fmt::format("quantile: cannot compute on {}", scalar_debug_text(v)), ErrorCategory::TypeError);
    }
  }
  if (temporal && !xs.empty()) {
    throw FrameError::compatibility_rejected("quantile: values of mixed kinds", ErrorCategory::TypeError);
  }
  if (temporal) {
    if (ns.empty()) {
      return *temporal == ScalarTag::Timedelta64 ? types::Scalar::timedelta64(types::kNaT)
                                                 : types::Scalar::datetime64(types::kNaT);
    }
    // Whole nanoseconds, a fraction truncated toward zero.
    const std::int64_t r = quantile_timedelta_select(ns, *how, q).as_timedelta_ns();
    return *temporal == ScalarTag::Timedelta64 ? types::Scalar::timedelta64(r) : types::Scalar::datetime64(r);
  }
  if (xs.empty()) return types::Scalar::null(types::NullKind::NaN);
  sort_f64_ascending(xs);
  return types::Scalar::float64(sorted_quantile_interp(xs, *how, lerp, q));
}

}  // namespace qv::frame
