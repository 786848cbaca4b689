#include "frame/reductions/percentiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "frame/model/frame_error.h"
#include "frame/reductions/order_stats.h"

namespace qv::frame {

namespace {
namespace percentiles_local {

// Truncation toward zero with saturation at the int64 ends.
std::int64_t saturating_i64(double x) {
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

}  // namespace percentiles_local
}  // namespace

std::vector<double> check_percentiles(const std::vector<double>& percentiles) {
  std::vector<double> accepted;
  accepted.reserve(percentiles.size() + 1);
  for (const double p : percentiles) {
    if (!std::isfinite(p) || p < 0.0 || p > 1.0) {
      throw FrameError::compatibility_rejected("describe: percentiles should all be in the interval [0, 1]");
    }
    if (std::find(accepted.begin(), accepted.end(), p) != accepted.end()) {
      throw FrameError::compatibility_rejected("describe: percentiles cannot contain duplicates");
    }
    accepted.push_back(p);
  }
  if (std::find(accepted.begin(), accepted.end(), 0.5) == accepted.end()) accepted.push_back(0.5);
  sort_f64_ascending(accepted);
  return accepted;
}

std::string percentile_label(double percentile) {
  using namespace percentiles_local;
  const double x = percentile * 100.0;
  if (x - std::trunc(x) == 0.0) return fmt::format("{}%", saturating_i64(x));
  const double magnitude = std::fabs(x);
  const int decimals = (magnitude >= 0.1 && magnitude <= 99.9) ? 1 : 2;
  // to_chars writes the exact binary value correctly rounded, ties to even.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof(buf), x, std::chars_format::fixed, decimals);
  std::string text(buf, res.ec == std::errc{} ? res.ptr : buf);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  text.push_back('%');
  return text;
}

}  // namespace qv::frame
