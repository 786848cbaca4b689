// Correlation and covariance of two Series aligned on their index, and the correlation
// of a Series with itself shifted by position.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "frame/model/series.h"

namespace qv::frame {

// The (x, y) pairs of the two series laid on their common labels, in which both values
// are present, read as a 64-bit float and not NaN. Fails only with the alignment's error.
std::vector<std::pair<double, double>> aligned_valid_pairs(const Series& left, const Series& right);

// Pearson's r of the aligned pairs; NaN below 2 pairs or when a side has no spread;
// clamped to [-1, 1].
double series_corr(const Series& left, const Series& right);
// The rank correlations of the aligned pairs (Spearman's rho, Kendall's tau-b).
double corr_spearman_pairs(const Series& left, const Series& right);
double corr_kendall_pairs(const Series& left, const Series& right);

// The covariance of the aligned pairs: NaN when the pair count is below the larger of
// ddof + 1 and min_periods (when given), or not above ddof; else the sum of
// co-deviations over (pairs - ddof).
double series_cov(const Series& left, const Series& right, std::optional<std::uint64_t> min_periods,
                  std::uint64_t ddof);

// Pearson's r of (value i, value i + lag) by position; NaN when too few pairs or no
// spread.
double series_autocorr(const Series& series, std::uint64_t lag);

}  // namespace qv::frame
