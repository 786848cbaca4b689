#include "frame/reductions/series_quantile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "frame/model/debug_render.h"
#include "frame/model/frame_error.h"
#include "types/float_text.h"

namespace qv::frame {

namespace {
namespace series_quantile_local {

enum class Interp : std::uint8_t { Linear, Lower, Higher, Nearest, Midpoint };

std::optional<Interp> parse_interp(std::string_view text) {
  if (text == "linear") return Interp::Linear;
  if (text == "lower") return Interp::Lower;
  if (text == "higher") return Interp::Higher;
  if (text == "nearest") return Interp::Nearest;
  if (text == "midpoint") return Interp::Midpoint;
  return std::nullopt;
}

double pick(const std::vector<double>& sorted, double q, Interp how) {
  const double pos = q * static_cast<double>(sorted.size() - 1);
  const double lo_pos = std::floor(pos);
  const auto lo = static_cast<std::size_t>(lo_pos);
  const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
  const double frac = pos - lo_pos;
  switch (how) {
    case Interp::Lower: return sorted[lo];
    case Interp::Higher: return frac > 0 ? sorted[hi] : sorted[lo];
    case Interp::Nearest: {
      // Halves go to the even position, as numpy rounds.
      const double r = std::nearbyint(pos);
      return sorted[static_cast<std::size_t>(r)];
    }
    case Interp::Midpoint: return frac > 0 ? (sorted[lo] + sorted[hi]) / 2 : sorted[lo];
    case Interp::Linear: break;
  }
  return frac > 0 ? sorted[lo] + (sorted[hi] - sorted[lo]) * frac : sorted[lo];
}

}  // namespace series_quantile_local
}  // namespace

types::Scalar series_quantile(const Series& series, std::string_view interpolation, double q) {
  using namespace series_quantile_local;
  using types::ScalarTag;
  if (!(q >= 0.0 && q <= 1.0)) {
    throw FrameError::compatibility_rejected(
        fmt::format("quantile must be between 0 and 1, got {}", types::format_float(q)));
  }
  const std::optional<Interp> how = parse_interp(interpolation);
  if (!how) {
    throw FrameError::compatibility_rejected(fmt::format(
        "quantile: interpolation must be one of 'linear', 'lower', 'higher', 'nearest', 'midpoint', got {}",
        interpolation));
  }
  std::vector<double> xs;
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
        xs.push_back(static_cast<double>(v.tag() == ScalarTag::Timedelta64 ? v.as_timedelta_ns()
                                                                          : v.as_datetime_ns()));
        break;
      }
      default:
        throw FrameError::compatibility_rejected(
            fmt::format("quantile: cannot compute on {}", scalar_debug_text(v)), ErrorCategory::TypeError);
    }
  }
  if (xs.empty()) {
    return temporal ? (*temporal == ScalarTag::Timedelta64 ? types::Scalar::timedelta64(types::kNaT)
                                                          : types::Scalar::datetime64(types::kNaT))
                    : types::Scalar::null(types::NullKind::NaN);
  }
  std::sort(xs.begin(), xs.end());
  const double r = pick(xs, q, *how);
  if (temporal) {
    // Doubles near the int64 ends round past them: clamp before converting.
    const std::int64_t ns = r >= 9223372036854775807.0    ? INT64_MAX
                            : r <= -9223372036854775807.0 ? INT64_MIN + 1
                                                          : static_cast<std::int64_t>(std::llround(r));
    return *temporal == ScalarTag::Timedelta64 ? types::Scalar::timedelta64(ns) : types::Scalar::datetime64(ns);
  }
  return types::Scalar::float64(r);
}

}  // namespace qv::frame
