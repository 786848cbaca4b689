#include "frame/reductions/corr_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

#include "frame/reductions/rank_kernels.h"

namespace qv::frame {

namespace {
namespace corr_pairs_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEpsilon = 2.220446049250313e-16;

// The rows where both sides hold a number, in row order.
std::pair<std::vector<double>, std::vector<double>> complete_rows(std::span<const double> a, std::span<const double> b) {
  std::pair<std::vector<double>, std::vector<double>> out;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t r = 0; r < n; ++r) {
    if (std::isnan(a[r]) || std::isnan(b[r])) continue;
    out.first.push_back(a[r]);
    out.second.push_back(b[r]);
  }
  return out;
}

// Sum of t(t - 1)/2 over runs of equal values of a sorted sequence.
template <class Eq>
std::uint64_t tie_pairs(std::size_t n, const Eq& eq) {
  std::uint64_t ties = 0, run = 1;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i < n && eq(i - 1, i)) {
      ++run;
    } else {
      ties += run * (run - 1) / 2;
      run = 1;
    }
  }
  return ties;
}

// Sorts y stably ascending; returns the number of exchanges (pairs i < j, y[i] > y[j]).
std::uint64_t merge_sort_swaps(std::vector<double>& y, std::vector<double>& tmp, std::size_t lo, std::size_t hi) {
  if (hi - lo < 2) return 0;
  const std::size_t mid = lo + (hi - lo) / 2;
  std::uint64_t swaps = merge_sort_swaps(y, tmp, lo, mid) + merge_sort_swaps(y, tmp, mid, hi);
  std::size_t i = lo, j = mid, o = lo;
  while (i < mid && j < hi) {
    if (y[j] < y[i]) {
      swaps += mid - i;
      tmp[o++] = y[j++];
    } else {
      tmp[o++] = y[i++];
    }
  }
  while (i < mid) tmp[o++] = y[i++];
  while (j < hi) tmp[o++] = y[j++];
  std::copy(tmp.begin() + lo, tmp.begin() + hi, y.begin() + lo);
  return swaps;
}

}  // namespace corr_pairs_local
}  // namespace

std::vector<double> average_ranks(std::span<const double> values) {
  if (auto fast = rank_f64_no_missing(values, "average", true, false)) return std::move(*fast);
  return rank_f64_values(values, "average", true, "keep", false);
}

double corr_spearman_pairs(std::span<const double> a, std::span<const double> b) {
  using namespace corr_pairs_local;
  const auto [x, y] = complete_rows(a, b);
  const std::size_t n = x.size();
  if (n < 2) return kNaN;
  const std::vector<double> rx = average_ranks(x), ry = average_ranks(y);
  const double nf = static_cast<double>(n);
  double mx = 0.0, my = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    mx += rx[i];
    my += ry[i];
  }
  mx /= nf;
  my /= nf;
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = rx[i] - mx, dy = ry[i] - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  const auto floor_of = [&](double mean) {
    const double t = std::abs(mean) * 4.0 * nf * kEpsilon;
    return nf * t * t;
  };
  if (sxx <= floor_of(mx)) sxx = 0.0;
  if (syy <= floor_of(my)) syy = 0.0;
  const double p = sxx * syy;
  if (p == 0.0) return kNaN;
  return std::clamp(sxy / std::sqrt(p), -1.0, 1.0);
}

double corr_kendall_pairs(std::span<const double> a, std::span<const double> b) {
  using namespace corr_pairs_local;
  const auto [x, y] = complete_rows(a, b);
  const std::size_t n = x.size();
  if (n < 2) return kNaN;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    return x[i] < x[j] || (x[i] == x[j] && y[i] < y[j]);
  });
  std::vector<double> xs(n), ys(n);
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] = x[order[i]];
    ys[i] = y[order[i]];
  }
  const std::uint64_t ties_x = tie_pairs(n, [&](std::size_t i, std::size_t j) { return xs[i] == xs[j]; });
  const std::uint64_t ties_xy =
      tie_pairs(n, [&](std::size_t i, std::size_t j) { return xs[i] == xs[j] && ys[i] == ys[j]; });
  std::vector<double> tmp(n);
  const std::uint64_t swaps = merge_sort_swaps(ys, tmp, 0, n);
  const std::uint64_t ties_y = tie_pairs(n, [&](std::size_t i, std::size_t j) { return ys[i] == ys[j]; });
  const double total = static_cast<double>(n) * static_cast<double>(n - 1) / 2.0;
  const double num = total - static_cast<double>(ties_x) - static_cast<double>(ties_y) + static_cast<double>(ties_xy) -
                     2.0 * static_cast<double>(swaps);
  const double root = std::sqrt((total - static_cast<double>(ties_x)) * (total - static_cast<double>(ties_y)));
  if (root < kEpsilon) return kNaN;
  return num / root;
}

}  // namespace qv::frame
