#include "frame/reductions/kendall.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include "columnar/storage/column_views.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::frame {

using types::Scalar;
using types::ScalarTag;

namespace {
namespace kendall_local {

constexpr double kEpsilon = 2.220446049250313e-16;
constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

double tau_of(std::uint64_t n, std::uint64_t discordant) {
  const double t = static_cast<double>(static_cast<std::int64_t>(n) - 1) * static_cast<double>(n) * 0.5;
  if (t < kEpsilon) return std::numeric_limits<double>::quiet_NaN();
  return (t - 2.0 * static_cast<double>(discordant)) / t;
}

template <class P>
void sort_by_value(std::span<P> positions, std::span<const double> values) {
  for (P p : positions) {
    if (p >= values.size()) QV_PANIC(fmt::format("sort position {} past {} values", p, values.size()));
  }
  std::stable_sort(positions.begin(), positions.end(), [&](P a, P b) { return values[a] < values[b]; });
}

// Fenwick tree of counts over `size` slots.
struct Fenwick {
  std::vector<std::uint32_t> tree;
  explicit Fenwick(std::uint64_t size) : tree(size + 1, 0) {}
  void add(std::uint64_t i) {
    for (++i; i < tree.size(); i += i & (~i + 1)) ++tree[i];
  }
  // Count in slots [0, i).
  std::uint64_t prefix(std::uint64_t i) const {
    std::uint64_t s = 0;
    for (; i > 0; i -= i & (~i + 1)) s += tree[i];
    return s;
  }
};

std::uint64_t merge_count(std::vector<double>& a, std::vector<double>& tmp, std::size_t lo, std::size_t hi) {
  if (hi - lo < 2) return 0;
  const std::size_t mid = lo + (hi - lo) / 2;
  std::uint64_t inv = merge_count(a, tmp, lo, mid) + merge_count(a, tmp, mid, hi);
  std::size_t i = lo, j = mid, o = lo;
  while (i < mid && j < hi) {
    if (a[j] < a[i]) {
      inv += mid - i;
      tmp[o++] = a[j++];
    } else {
      tmp[o++] = a[i++];
    }
  }
  while (i < mid) tmp[o++] = a[i++];
  while (j < hi) tmp[o++] = a[j++];
  std::copy(tmp.begin() + lo, tmp.begin() + hi, a.begin() + lo);
  return inv;
}

}  // namespace kendall_local
}  // namespace

void sort_positions_by_value(std::span<std::uint32_t> positions, std::span<const double> values) {
  kendall_local::sort_by_value(positions, values);
}
void sort_positions_by_value(std::span<std::uint64_t> positions, std::span<const double> values) {
  kendall_local::sort_by_value(positions, values);
}

std::uint64_t count_inversions(std::span<const double> values) {
  std::vector<double> a(values.begin(), values.end()), tmp(values.size());
  return kendall_local::merge_count(a, tmp, 0, a.size());
}

std::optional<std::vector<double>> rank_corr_column_values(const Column& column, bool finite_only) {
  if (auto s = columnar::column_f64_slice(column)) {
    if (s->size() < 2) return std::nullopt;
    for (double v : *s) {
      if (finite_only ? !std::isfinite(v) : std::isnan(v)) return std::nullopt;
    }
    return std::vector<double>(s->begin(), s->end());
  }
  if (auto s = columnar::column_i64_slice(column)) {
    if (s->size() < 2) return std::nullopt;
    std::vector<double> out(s->size());
    for (std::size_t r = 0; r < s->size(); ++r) out[r] = static_cast<double>((*s)[r]);
    return out;
  }
  const auto values = columnar::column_values(column);
  if (values.size() < 2) return std::nullopt;
  std::vector<double> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    double x = 0.0;
    switch (v.tag()) {
      case ScalarTag::Timedelta64:
        if (v.as_timedelta_ns() == kendall_local::kNaT) return std::nullopt;
        x = static_cast<double>(v.as_timedelta_ns());
        break;
      case ScalarTag::Bool: x = v.as_bool() ? 1.0 : 0.0; break;
      case ScalarTag::Int64: x = static_cast<double>(v.as_int64()); break;
      case ScalarTag::Float64: x = v.as_f64(); break;
      default: return std::nullopt;
    }
    if (finite_only ? !std::isfinite(x) : std::isnan(x)) return std::nullopt;
    out.push_back(x);
  }
  return out;
}

std::optional<std::vector<double>> kendall_column_values(const Column& column) {
  return rank_corr_column_values(column, true);
}

std::optional<std::vector<std::uint32_t>> kendall_order(std::span<const double> values) {
  if (values.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  for (double v : values) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  std::vector<std::uint32_t> order(values.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  sort_positions_by_value(order, values);
  for (std::size_t j = 1; j < order.size(); ++j) {
    if (!(values[order[j - 1]] < values[order[j]])) return std::nullopt;
  }
  return order;
}

KendallColumn kendall_prepare_column(const Column& column) {
  KendallColumn out;
  out.values = kendall_column_values(column);
  if (!out.values) return out;
  out.order = kendall_order(*out.values);
  if (!out.order) return out;
  std::vector<std::uint32_t> ranks(out.order->size());
  for (std::size_t j = 0; j < ranks.size(); ++j) ranks[(*out.order)[j]] = static_cast<std::uint32_t>(j);
  out.ranks = std::move(ranks);
  return out;
}

KendallTau kendall_tau_from_ranks(std::span<const std::uint32_t> order_a, std::span<const std::uint32_t> ranks_b) {
  const std::uint64_t n = order_a.size();
  if (ranks_b.size() != n) return {};
  std::vector<std::uint32_t> y(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    if (order_a[j] >= n) return {};
    y[j] = ranks_b[order_a[j]];
  }
  // A permutation: a bitset within each 64-rank block and a tree over the blocks.
  std::uint64_t d = 0;
  bool permutation = true;
  {
    const std::uint64_t blocks = (n + 63) / 64;
    std::vector<std::uint64_t> bits(blocks, 0);
    kendall_local::Fenwick tree(blocks);
    for (std::uint64_t j = 0; j < n; ++j) {
      const std::uint64_t v = y[j];
      if (v >= n || (bits[v / 64] >> (v % 64) & 1)) {
        permutation = false;
        break;
      }
      const std::uint64_t word = bits[v / 64];
      const std::uint64_t below = std::popcount(word & ((v % 64 == 63) ? ~std::uint64_t{0} : ((std::uint64_t{2} << (v % 64)) - 1)));
      d += j - tree.prefix(v / 64) - below;
      bits[v / 64] = word | (std::uint64_t{1} << (v % 64));
      tree.add(v / 64);
    }
  }
  if (!permutation) {
    d = 0;
    kendall_local::Fenwick tree(n + 1);
    for (std::uint64_t j = 0; j < n; ++j) {
      if (y[j] >= n) return {};
      d += j - tree.prefix(static_cast<std::uint64_t>(y[j]) + 1);
      tree.add(y[j]);
    }
  }
  return {true, kendall_local::tau_of(n, d)};
}

std::optional<double> kendall_tau_no_ties(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size()) return std::nullopt;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return std::nullopt;
  }
  const std::uint64_t n = x.size();
  std::vector<std::uint64_t> pos(n);
  std::iota(pos.begin(), pos.end(), std::uint64_t{0});
  sort_positions_by_value(pos, x);
  for (std::uint64_t i = 1; i < n; ++i) {
    if (!(x[pos[i - 1]] < x[pos[i]])) return std::nullopt;
  }
  std::vector<double> g(n);
  for (std::uint64_t i = 0; i < n; ++i) g[i] = y[pos[i]];
  std::vector<double> sorted = g;
  std::stable_sort(sorted.begin(), sorted.end());
  for (std::uint64_t i = 1; i < n; ++i) {
    if (!(sorted[i - 1] < sorted[i])) return std::nullopt;
  }
  return kendall_local::tau_of(n, count_inversions(g));
}

}  // namespace qv::frame
