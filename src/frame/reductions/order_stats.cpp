#include "frame/reductions/order_stats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "types/error.h"

namespace qv::frame {

namespace {
namespace order_stats_local {

constexpr std::size_t kInsertionSortMax = 20;

}  // namespace order_stats_local
}  // namespace

std::uint64_t saturating_index(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(x);
}

// The position is written as q*100/100 on purpose: the rounding of that product is part of
// the result (0.1 at n = 4 gives 1.3 exactly this way).
QuantilePosition quantile_position(std::size_t n, double q) {
  const double h = ((q * 100.0) / 100.0) * static_cast<double>(n - 1);
  // Callers keep q in [0, 1]; the clamp keeps a stray q from indexing past the end.
  const std::uint64_t last = n - 1;
  const std::uint64_t lower = std::min<std::uint64_t>(saturating_index(std::floor(h)), last);
  const std::uint64_t upper = std::min<std::uint64_t>(saturating_index(std::ceil(h)), last);
  return {h, lower, upper, h - static_cast<double>(lower)};
}

double lerp_f64(double a, double b, double t) {
  const double d = b - a;
  if (t >= 0.5) return b - d * (1.0 - t);
  return a + d * t;
}

double quantile_nan() { return std::bit_cast<double>(std::uint64_t{0x7ff8000000000000ULL}); }

double sorted_quantile_f64(std::span<const double> sorted, double q) {
  using namespace order_stats_local;
  const std::size_t n = sorted.size();
  if (n == 0) return quantile_nan();
  if (n == 1) return sorted[0];
  const QuantilePosition p = quantile_position(n, q);
  if (p.lower == p.upper) return sorted[p.lower];
  return lerp_f64(sorted[p.lower], sorted[p.upper], p.t);
}

double select_quantile_f64(std::span<double> values, double q) {
  using namespace order_stats_local;
  const std::size_t n = values.size();
  if (n == 0) return quantile_nan();
  if (n == 1) return values[0];
  const bool has_negative_zero = std::any_of(values.begin(), values.end(), [](double v) {
    return std::bit_cast<std::uint64_t>(v) == 0x8000000000000000ULL;
  });
  if (has_negative_zero) {
    // Selection would place the two zeros arbitrarily; the stable sort fixes the sign.
    sort_f64_ascending(values);
    return sorted_quantile_f64(values, q);
  }
  const QuantilePosition p = quantile_position(n, q);
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(p.lower);
  std::nth_element(values.begin(), nth, values.end());
  const double a = *nth;
  if (p.upper == p.lower) return a;
  if (nth + 1 == values.end()) QV_PANIC("right partition is non-empty when upper > lower");
  const double b = *std::min_element(nth + 1, values.end());
  return lerp_f64(a, b, p.t);
}

void sort_f64_ascending(std::span<double> values) {
  using namespace order_stats_local;
  const std::size_t n = values.size();
  if (n < 2) return;
  if (n <= kInsertionSortMax) {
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

}  // namespace qv::frame
