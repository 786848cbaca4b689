#include "frame/reductions/describe_order_stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/model/frame_error.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame::describe_order_stats {

namespace {
namespace describe_order_stats_local {

constexpr double kQuietNaN = std::bit_cast<double>(std::uint64_t{0x7ff8000000000000});
constexpr std::uint64_t kNegZeroBits = 0x8000000000000000;

// Saturating float -> index: below 0 or NaN gives 0, at or above 2^64 the top index.
std::uint64_t saturating_index(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

struct Position {
  double h;
  std::uint64_t lower;
  std::uint64_t upper;
};

// The interpolation point; computed in this exact order so both kernels agree to the bit.
Position position_of(double q, std::uint64_t n) {
  const double h = ((q * 100.0) / 100.0) * static_cast<double>(n - 1);
  return {h, saturating_index(std::floor(h)), saturating_index(std::ceil(h))};
}

double interpolate(double a, double b, double t) {
  if (t >= 0.5) return b - (1.0 - t) * (b - a);
  return a + t * (b - a);
}

bool any_negative_zero(std::span<const double> values) {
  for (const double v : values)
    if (std::bit_cast<std::uint64_t>(v) == kNegZeroBits) return true;
  return false;
}

}  // namespace describe_order_stats_local
}  // namespace

using namespace describe_order_stats_local;

void sort_f64_ascending(std::vector<double>& values) {
  const std::size_t n = values.size();
  if (n < 2) return;
  if (n <= 20) {
    for (std::size_t i = 1; i < n; ++i) {
      const double v = values[i];
      std::size_t j = i;
      while (j > 0 && values[j - 1] > v) {
        values[j] = values[j - 1];
        --j;
      }
      values[j] = v;
    }
    return;
  }
  std::stable_sort(values.begin(), values.end(), [](double a, double b) { return a < b; });
}

double sorted_quantile_f64(std::span<const double> values, double q) {
  const std::uint64_t n = values.size();
  if (n == 0) return kQuietNaN;
  if (n == 1) return values[0];
  const Position p = position_of(q, n);
  QV_CHECK(p.upper < n, "quantile position in bounds");
  if (p.lower == p.upper) return values[p.lower];
  return interpolate(values[p.lower], values[p.upper], p.h - static_cast<double>(p.lower));
}

double select_quantile_f64(std::span<double> values, double q) {
  const std::uint64_t n = values.size();
  if (n == 0) return kQuietNaN;
  if (n == 1) return values[0];
  if (any_negative_zero(values)) {
    // The sign of a zero result follows the stable order of the zeros, as when sorting.
    std::vector<double> sorted(values.begin(), values.end());
    sort_f64_ascending(sorted);
    std::copy(sorted.begin(), sorted.end(), values.begin());
    return sorted_quantile_f64(values, q);
  }
  const Position p = position_of(q, n);
  QV_CHECK(p.upper < n, "quantile position in bounds");
  const auto lower = static_cast<std::ptrdiff_t>(p.lower);
  std::nth_element(values.begin(), values.begin() + lower, values.end());
  const double a = values[p.lower];
  if (p.upper == p.lower) return a;
  if (p.lower + 1 >= n) QV_PANIC("right partition is non-empty when upper > lower");
  const double b = *std::min_element(values.begin() + lower + 1, values.end());
  return interpolate(a, b, p.h - static_cast<double>(p.lower));
}

std::vector<double> check_percentiles(std::span<const double> percentiles) {
  std::vector<double> accepted;
  accepted.reserve(percentiles.size() + 1);
  for (const double p : percentiles) {
    if (!std::isfinite(p) || p < 0.0 || p > 1.0)
      throw FrameError::compatibility_rejected("describe: percentiles should all be in the interval [0, 1]");
    if (std::find(accepted.begin(), accepted.end(), p) != accepted.end())
      throw FrameError::compatibility_rejected("describe: percentiles cannot contain duplicates");
    accepted.push_back(p);
  }
  if (std::find(accepted.begin(), accepted.end(), 0.5) == accepted.end()) accepted.push_back(0.5);
  sort_f64_ascending(accepted);
  return accepted;
}

std::string percentile_label(double percentile) {
  const double x = percentile * 100.0;
  if (x - std::trunc(x) == 0.0) {
    std::int64_t whole;
    if (x >= 9223372036854775808.0) {
      whole = std::numeric_limits<std::int64_t>::max();
    } else if (x < -9223372036854775808.0) {
      whole = std::numeric_limits<std::int64_t>::min();
    } else {
      whole = static_cast<std::int64_t>(x);
    }
    return fmt::format("{}%", whole);
  }
  const double magnitude = std::fabs(x);
  const int decimals = magnitude >= 0.1 && magnitude <= 99.9 ? 1 : 2;
  std::string text = fmt::format("{:.{}f}", x, decimals);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text + "%";
}

std::vector<double> collect_scalar_numbers(std::span<const types::Scalar> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (const types::Scalar& v : values) {
    if (v.is_missing()) continue;
    if (auto x = types::scalar_to_number(v)) out.push_back(*x);
  }
  return out;
}

}  // namespace qv::frame::describe_order_stats
