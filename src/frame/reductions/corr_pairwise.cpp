#include "frame/reductions/corr_pairwise.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "columnar/arith/cov_matrix.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/shared_buf.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace corr_pairwise_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr std::uint64_t kPairCells = std::uint64_t{1} << 20;
constexpr std::uint64_t kGramProducts = std::uint64_t{1} << 23;
constexpr std::uint64_t kMaxWorkers = 64;

std::uint64_t pool() { return std::min<std::uint64_t>(columnar::worker_pool_size(), kMaxWorkers); }

// a * b, saturating.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

struct Pair {
  std::uint64_t i;
  std::uint64_t j;
};

// (i, j) with j <= i, ordered by i then j.
std::vector<Pair> pair_list(std::uint64_t k) {
  std::vector<Pair> out;
  out.reserve(k * (k + 1) / 2);
  for (std::uint64_t i = 0; i < k; ++i) {
    for (std::uint64_t j = 0; j <= i; ++j) out.push_back({i, j});
  }
  return out;
}

// One value per pair, on workers claiming `block` pairs at a time when the work is large.
template <class Fn>
std::vector<double> per_pair(const std::vector<Pair>& pairs, std::uint64_t nrows, std::uint64_t block_for_many,
                             const Fn& fn) {
  const std::uint64_t np = pairs.size();
  const std::uint64_t w = std::min<std::uint64_t>(pool(), std::max<std::uint64_t>(np, 1));
  std::vector<double> out(np);
  if (w < 2 || sat_mul(np, nrows) < kPairCells) {
    for (std::uint64_t p = 0; p < np; ++p) out[p] = fn(pairs[p]);
    return out;
  }
  const std::uint64_t block = block_for_many == 0 ? (np >= 4 * w ? std::min<std::uint64_t>(np / (4 * w), 8) : 1)
                                                  : block_for_many;
  const auto work = [&](std::uint64_t p) { return fn(pairs[p]); };
  auto slots = columnar::place_claimed(
      columnar::par_claim_scope(w, np, work, columnar::fan_out_text::kPairwiseBlock, std::max<std::uint64_t>(block, 1)),
      np);
  return columnar::take_gathered_slots(std::move(slots), columnar::fan_out_text::kAllSlotsFilled);
}

bool has_nan(std::span<const double> x) {
  bool any = false;
  for (double v : x) any |= std::isnan(v);
  return any;
}

// Every column NaN exactly where column 0 is, and column 0 holds a NaN.
bool shares_missing(std::span<const std::span<const double>> cols, std::uint64_t n) {
  if (n == 0 || !has_nan(cols[0].first(n))) return false;
  for (std::uint64_t c = 1; c < cols.size(); ++c) {
    for (std::uint64_t r = 0; r < n; ++r) {
      if (std::isnan(cols[c][r]) != std::isnan(cols[0][r])) return false;
    }
  }
  return true;
}

std::vector<double> shifted_copy(std::span<const double> x) {
  double shift = 0.0;
  for (double v : x) {
    if (std::isfinite(v)) {
      shift = v;
      break;
    }
  }
  std::vector<double> out(x.size());
  for (std::size_t r = 0; r < x.size(); ++r) out[r] = x[r] - shift;
  return out;
}

void fill_symmetric(std::vector<double>& m, std::uint64_t k, const std::vector<Pair>& pairs,
                    const std::vector<double>& values) {
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    m[pairs[p].i * k + pairs[p].j] = values[p];
    m[pairs[p].j * k + pairs[p].i] = values[p];
  }
}

std::vector<double> shared_missing_path(std::span<const std::span<const double>> cols, std::uint64_t n,
                                        std::string_view op, std::uint64_t mp) {
  const std::uint64_t k = cols.size();
  std::vector<std::vector<double>> shifted;
  shifted.reserve(k);
  for (const auto& c : cols) shifted.push_back(shifted_copy(c.first(n)));
  const auto& x0 = shifted[0];
  std::uint64_t m = 0;
  for (double v : x0) m += !std::isnan(v);
  std::vector<double> s(k, 0.0), q(k, 0.0);
  for (std::uint64_t c = 0; c < k; ++c) {
    for (std::uint64_t r = 0; r < n; ++r) {
      if (std::isnan(x0[r])) continue;
      s[c] += shifted[c][r];
      q[c] += shifted[c][r] * shifted[c][r];
    }
  }
  const auto pairs = pair_list(k);
  const auto values = per_pair(pairs, n, 8, [&](Pair pr) {
    const auto& a = shifted[pr.i];
    const auto& b = shifted[pr.j];
    double d = 0.0;
    for (std::uint64_t r = 0; r < n; ++r) {
      if (!std::isnan(a[r])) d += a[r] * b[r];
    }
    return corr_pair_value(m, s[pr.i], s[pr.j], q[pr.i], q[pr.j], d, op, mp);
  });
  std::vector<double> out(k * k, 0.0);
  fill_symmetric(out, k, pairs, values);
  return out;
}

std::vector<double> pairwise_complete_path(std::span<const std::span<const double>> cols, std::uint64_t n,
                                           std::string_view op, std::uint64_t mp) {
  const std::uint64_t k = cols.size();
  const auto pairs = pair_list(k);
  const auto values = per_pair(pairs, n, 0, [&](Pair pr) {
    const auto a = cols[pr.i].first(n);
    const auto b = cols[pr.j].first(n);
    double pa = 0.0, pb = 0.0;
    for (std::uint64_t r = 0; r < n; ++r) {
      if (std::isfinite(a[r]) && std::isfinite(b[r])) {
        pa = a[r];
        pb = b[r];
        break;
      }
    }
    std::uint64_t cnt = 0;
    double sa = 0.0, sb = 0.0, qa = 0.0, qb = 0.0, d = 0.0;
    // Branch-free: a skipped row adds +0.0, which leaves every sum as it was.
    for (std::uint64_t r = 0; r < n; ++r) {
      const bool keep = !(std::isnan(a[r]) || std::isnan(b[r]));
      const double da = keep ? a[r] - pa : 0.0, db = keep ? b[r] - pb : 0.0;
      cnt += keep;
      sa += da;
      sb += db;
      qa += da * da;
      qb += db * db;
      d += da * db;
    }
    return corr_pair_value(cnt, sa, sb, qa, qb, d, op, mp);
  });
  std::vector<double> out(k * k, 0.0);
  fill_symmetric(out, k, pairs, values);
  return out;
}

// The covariance record's own pass (shift, column sums, Gram in row-range order) is
// the all-finite path; only the matrix layout differs (symmetric, so it reads alike).
std::vector<double> all_finite_path(std::span<const std::span<const double>> cols, std::uint64_t n,
                                    std::string_view op, std::uint64_t min_periods) {
  std::vector<columnar::F64ColumnSlice> slices;
  slices.reserve(cols.size());
  for (const auto& c : cols) slices.push_back({columnar::share_vec(std::vector<double>(c.begin(), c.begin() + n)), 0});
  columnar::CovCorrInput input;
  input.ncols = cols.size();
  input.nrows = n;
  input.min_periods = min_periods;
  input.covariance = op == "cov";
  input.columns = columnar::share_vec(std::move(slices));
  return columnar::cov_corr_matrix(input);
}

}  // namespace corr_pairwise_local
}  // namespace

std::uint64_t corr_effective_min_periods(std::uint64_t min_periods) { return min_periods < 3 ? 2 : min_periods; }

double corr_pair_value(std::uint64_t n, double s_a, double s_b, double q_a, double q_b, double d, std::string_view op,
                       std::uint64_t mp) {
  using corr_pairwise_local::kNaN;
  if (n < mp) return kNaN;
  const double nf = static_cast<double>(n);
  const double mean_a = s_a / nf, mean_b = s_b / nf;
  const double cov = (d - mean_a * mean_b * nf) / (nf - 1.0);
  if (op == "cov") return cov;
  if (op != "corr") return kNaN;
  const double ss_a = q_a - mean_a * mean_a * nf;
  const double ss_b = q_b - mean_b * mean_b * nf;
  const double tol = nf * 4.0 * corr_pairwise_local::kEpsilon;
  if (ss_a <= q_a * tol || ss_b <= q_b * tol) return kNaN;
  const double p = (ss_a / (nf - 1.0)) * (ss_b / (nf - 1.0));
  if (p == 0.0) return kNaN;
  const double v = cov / std::sqrt(p);
  if (std::isnan(v)) return v;
  return std::clamp(v, -1.0, 1.0);
}

void gram_accumulate(std::span<const std::vector<double>> columns, std::uint64_t k, std::uint64_t start,
                     std::uint64_t end, std::span<double> packing, std::span<double> matrix) {
  // The tile kernel fills c[i + j * k] for j <= i: the same cells as t * k + u, t <= u.
  columnar::gram_tile_kernel(columns, k, start, end, packing, matrix);
}

std::vector<double> gram_matrix(std::span<const std::vector<double>> columns, std::uint64_t k, std::uint64_t n) {
  using namespace corr_pairwise_local;
  std::vector<double> g(k * k, 0.0);
  if (k == 0) return g;
  if (n < 2 || sat_mul(sat_mul(k, k), n) < kGramProducts) {
    std::vector<double> packing(4 * std::max<std::uint64_t>(n, 1));
    gram_accumulate(columns, k, 0, n, packing, g);
    return g;
  }
  const std::uint64_t p = std::min<std::uint64_t>(n, kMaxWorkers);
  const auto ranges = columnar::row_chunk_ranges(columnar::ceil_div(n, p), n, p);
  const std::uint64_t w = std::min<std::uint64_t>(pool(), ranges.size());
  const auto partial_of = [&](std::uint64_t r) {
    std::vector<double> partial(k * k, 0.0);
    std::vector<double> packing(4 * (ranges[r].end - ranges[r].start));
    gram_accumulate(columns, k, ranges[r].start, ranges[r].end, packing, partial);
    return partial;
  };
  const auto add = [&](const std::vector<double>& partial) {
    for (std::uint64_t t = 0; t < k; ++t) {
      for (std::uint64_t u = t; u < k; ++u) g[t * k + u] += partial[t * k + u];
    }
  };
  // Waves of w ranges keep at most w partials alive; each wave adds in range order.
  for (std::uint64_t first = 0; first < ranges.size(); first += std::max<std::uint64_t>(w, 1)) {
    const std::uint64_t count = std::min<std::uint64_t>(std::max<std::uint64_t>(w, 1), ranges.size() - first);
    if (count < 2) {
      for (std::uint64_t r = first; r < first + count; ++r) add(partial_of(r));
      continue;
    }
    const auto work = [&](std::uint64_t i) { return partial_of(first + i); };
    auto parts = columnar::take_gathered_slots(
        columnar::place_claimed(columnar::par_claim_scope(count, count, work, columnar::fan_out_text::kCrossProductBlock),
                                count),
        columnar::fan_out_text::kAllSlotsFilled);
    for (const auto& part : parts) add(part);
  }
  return g;
}

std::vector<double> pairwise_corr_values(std::span<const std::span<const double>> columns, std::string_view op,
                                         std::uint64_t min_periods) {
  using namespace corr_pairwise_local;
  const std::uint64_t k = columns.size();
  if (k == 0) return {};
  const std::uint64_t n = columns[0].size();
  for (const auto& c : columns) {
    if (c.size() < n) QV_PANIC(fmt::format("correlation column of {} rows, expected {}", c.size(), n));
  }
  if (op != "corr" && op != "cov") return std::vector<double>(k * k, kNaN);
  const std::uint64_t mp = corr_effective_min_periods(min_periods);
  if (shares_missing(columns, n)) return shared_missing_path(columns, n, op, mp);
  bool any_nan = false;
  for (const auto& c : columns) any_nan = any_nan || has_nan(c.first(n));
  if (n >= 1 && !any_nan) return all_finite_path(columns, n, op, min_periods);
  return pairwise_complete_path(columns, n, op, mp);
}

std::vector<Column> matrix_columns(std::span<const double> matrix, std::uint64_t k) {
  std::vector<Column> out;
  out.reserve(k);
  for (std::uint64_t j = 0; j < k; ++j) {
    std::vector<double> col(k);
    for (std::uint64_t i = 0; i < k; ++i) col[i] = matrix[i * k + j];
    out.push_back(columnar::column_from_f64_vec(std::move(col)));
  }
  return out;
}

std::vector<Column> pairwise_corr_matrix(std::uint64_t k, std::span<const std::span<const double>> columns,
                                         std::string_view op, std::uint64_t min_periods) {
  if (columns.size() != k) QV_PANIC(fmt::format("{} correlation columns for k = {}", columns.size(), k));
  return matrix_columns(pairwise_corr_values(columns, op, min_periods), k);
}

}  // namespace qv::frame
