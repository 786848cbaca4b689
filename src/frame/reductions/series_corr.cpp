#include "frame/reductions/series_corr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "columnar/storage/column.h"
#include "frame/binary/series_arith.h"
#include "frame/reductions/corr_inputs.h"
#include "frame/reductions/corr_pairs.h"
#include "index/index_meta.h"

namespace qv::frame {

namespace {
namespace series_corr_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// The float values of both sides over their common labels; equal indexes are read as
// they stand, without gathering. The views may borrow from the gathered series, which
// live as long as the views.
struct AlignedFloats {
  std::optional<std::pair<Series, Series>> gathered;
  F64Values left;
  F64Values right;
};

// Filled in place: the views must not outlive a move of the series they borrow from.
void aligned_floats(AlignedFloats& out, const Series& left, const Series& right) {
  const Series* a = &left;
  const Series* b = &right;
  if (!index::index_equals(left.index, right.index)) {
    out.gathered = align_series_pair(left, right, index::JoinHow::Inner);
    a = &out.gathered->first;
    b = &out.gathered->second;
  }
  out.left = column_as_f64(a->values, columnar::column_len(a->values));
  out.right = column_as_f64(b->values, columnar::column_len(b->values));
}

bool complete(double x, double y) { return !std::isnan(x) && !std::isnan(y); }

// Sums of squares this close to zero are rounding left by a constant side.
bool no_spread(double ss, double mean, double n) {
  const double t = std::abs(mean) * 4.0 * n * kEpsilon;
  return ss <= n * t * t;
}

struct Moments {
  std::uint64_t n = 0;
  double mean_x = 0.0, mean_y = 0.0;
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
};

// Two passes over the complete pairs: the means, then the centred sums.
Moments pair_moments(std::span<const double> x, std::span<const double> y) {
  Moments m;
  const std::size_t len = std::min(x.size(), y.size());
  double sx = 0.0, sy = 0.0;
  for (std::size_t i = 0; i < len; ++i) {
    if (!complete(x[i], y[i])) continue;
    ++m.n;
    sx += x[i];
    sy += y[i];
  }
  if (m.n == 0) return m;
  const double nf = static_cast<double>(m.n);
  m.mean_x = sx / nf;
  m.mean_y = sy / nf;
  for (std::size_t i = 0; i < len; ++i) {
    if (!complete(x[i], y[i])) continue;
    const double dx = x[i] - m.mean_x, dy = y[i] - m.mean_y;
    m.sxx += dx * dx;
    m.syy += dy * dy;
    m.sxy += dx * dy;
  }
  return m;
}

double pearson(std::span<const double> x, std::span<const double> y) {
  const Moments m = pair_moments(x, y);
  if (m.n < 2) return kNaN;
  const double nf = static_cast<double>(m.n);
  if (no_spread(m.sxx, m.mean_x, nf) || no_spread(m.syy, m.mean_y, nf)) return kNaN;
  const double r = m.sxy / std::sqrt(m.sxx * m.syy);
  if (std::isnan(r)) return kNaN;
  return std::clamp(r, -1.0, 1.0);
}

}  // namespace series_corr_local
}  // namespace

std::vector<std::pair<double, double>> aligned_valid_pairs(const Series& left, const Series& right) {
  using namespace series_corr_local;
  AlignedFloats f;
  aligned_floats(f, left, right);
  const std::span<const double> x = f.left.span(), y = f.right.span();
  const std::size_t len = std::min(x.size(), y.size());
  std::vector<std::pair<double, double>> out;
  for (std::size_t i = 0; i < len; ++i) {
    if (complete(x[i], y[i])) out.emplace_back(x[i], y[i]);
  }
  return out;
}

double series_corr(const Series& left, const Series& right) {
  using namespace series_corr_local;
  AlignedFloats f;
  aligned_floats(f, left, right);
  return pearson(f.left.span(), f.right.span());
}

double corr_spearman_pairs(const Series& left, const Series& right) {
  using namespace series_corr_local;
  AlignedFloats f;
  aligned_floats(f, left, right);
  return corr_spearman_pairs(f.left.span(), f.right.span());
}

double corr_kendall_pairs(const Series& left, const Series& right) {
  using namespace series_corr_local;
  AlignedFloats f;
  aligned_floats(f, left, right);
  return corr_kendall_pairs(f.left.span(), f.right.span());
}

double series_cov(const Series& left, const Series& right, std::optional<std::uint64_t> min_periods,
                  std::uint64_t ddof) {
  using namespace series_corr_local;
  AlignedFloats f;
  aligned_floats(f, left, right);
  const Moments m = pair_moments(f.left.span(), f.right.span());
  // ddof + 1 saturates rather than wrapping to 0 for the largest ddof.
  std::uint64_t needed = ddof == std::numeric_limits<std::uint64_t>::max() ? ddof : ddof + 1;
  if (min_periods) needed = std::max(needed, *min_periods);
  if (m.n < needed || m.n <= ddof) return kNaN;
  return m.sxy / static_cast<double>(m.n - ddof);
}

double series_autocorr(const Series& series, std::uint64_t lag) {
  using namespace series_corr_local;
  const std::uint64_t n = columnar::column_len(series.values);
  if (lag >= n) return kNaN;
  const F64Values values = column_as_f64(series.values, n);
  const std::span<const double> all = values.span();
  return pearson(all.first(n - lag), all.subspan(lag));
}

}  // namespace qv::frame
