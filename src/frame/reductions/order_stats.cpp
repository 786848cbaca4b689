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

// Float to index with saturation: negatives and NaN give 0, 2^64 and above the largest index.
std::uint64_t saturating_index(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(x);
}

struct Position {
  double h;
  std::uint64_t lower;
  std::uint64_t upper;
};

// The position is written as q*100/100 on purpose: the rounding of that product is part of
// the result (0.1 at n = 4 gives 1.3 exactly this way).
Position position_of(std::size_t n, double q) {
  const double h = ((q * 100.0) / 100.0) * static_cast<double>(n - 1);
  return {h, saturating_index(std::floor(h)), saturating_index(std::ceil(h))};
}

double interpolate(double a, double b, double t) {
  if (t >= 0.5) return b - (1.0 - t) * (b - a);
  return a + t * (b - a);
}

}  // namespace order_stats_local
}  // namespace

double quantile_nan() { return std::bit_cast<double>(std::uint64_t{0x7ff8000000000000ULL}); }

double sorted_quantile_f64(std::span<const double> sorted, double q) {
  using namespace order_stats_local;
  const std::size_t n = sorted.size();
  if (n == 0) return quantile_nan();
  if (n == 1) return sorted[0];
  const Position p = position_of(n, q);
  // Callers keep q in [0, 1]; clamp so a stray q can never index past the end.
  const std::uint64_t lower = std::min<std::uint64_t>(p.lower, n - 1);
  const std::uint64_t upper = std::min<std::uint64_t>(p.upper, n - 1);
  if (lower == upper) return sorted[lower];
  return interpolate(sorted[lower], sorted[upper], p.h - static_cast<double>(lower));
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
  const Position p = position_of(n, q);
  const std::uint64_t lower = std::min<std::uint64_t>(p.lower, n - 1);
  const std::uint64_t upper = std::min<std::uint64_t>(p.upper, n - 1);
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(lower);
  std::nth_element(values.begin(), nth, values.end());
  const double a = *nth;
  if (upper == lower) return a;
  if (nth + 1 == values.end()) QV_PANIC("right partition is non-empty when upper > lower");
  const double b = *std::min_element(nth + 1, values.end());
  return interpolate(a, b, p.h - static_cast<double>(lower));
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
