// Rank correlations of two float64 sequences over the rows where both hold a number
// (NaN marks a missing value); the general route of the rank-based frame correlations.
#pragma once

#include <span>
#include <vector>

namespace qv::frame {

// 1-based ranks in input order (no NaN); a run of equal values shares the mean of its
// positions.
std::vector<double> average_ranks(std::span<const double> values);
// Spearman's rho; NaN below 2 complete rows or for a side without spread.
double corr_spearman_pairs(std::span<const double> a, std::span<const double> b);
// Kendall's tau-b; NaN below 2 complete rows or when a side is all ties.
double corr_kendall_pairs(std::span<const double> a, std::span<const double> b);

}  // namespace qv::frame
