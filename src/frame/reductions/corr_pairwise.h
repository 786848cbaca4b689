// Pearson correlation or sample covariance of k float64 columns of equal length, NaN
// marking a missing value, with a least count of complete rows per pair.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"

namespace qv::frame {

// 2 below 3, else min_periods.
std::uint64_t corr_effective_min_periods(std::uint64_t min_periods);

// The finishing formula of every path: n complete rows, sums S, sums of squares Q and
// cross sum D of the pair. `op` is "corr" or "cov" (anything else gives NaN).
double corr_pair_value(std::uint64_t n, double s_a, double s_b, double q_a, double q_b, double d, std::string_view op,
                       std::uint64_t mp);

// Adds, for every pair of columns t <= u, the sum of x_t * x_u over rows [start, end)
// into matrix[t * k + u]. `packing` holds at least 4 * (end - start) values.
void gram_accumulate(std::span<const std::vector<double>> columns, std::uint64_t k, std::uint64_t start,
                     std::uint64_t end, std::span<double> packing, std::span<double> matrix);
// The Gram matrix (upper triangle, t * k + u) over all n rows. Large inputs are cut
// into at most 64 row ranges whose partial matrices are added in range order, so the
// bits never depend on the worker count.
std::vector<double> gram_matrix(std::span<const std::vector<double>> columns, std::uint64_t k, std::uint64_t n);

// The row-major k x k matrix (entry (i, j) at i * k + j).
std::vector<double> pairwise_corr_values(std::span<const std::span<const double>> columns, std::string_view op,
                                         std::uint64_t min_periods);
// k Float64 columns, column j holding entries (0, j) to (k - 1, j).
std::vector<Column> pairwise_corr_matrix(std::uint64_t k, std::span<const std::span<const double>> columns,
                                         std::string_view op, std::uint64_t min_periods);
// Column j of a row-major k x k matrix, as k Float64 columns.
std::vector<Column> matrix_columns(std::span<const double> matrix, std::uint64_t k);

}  // namespace qv::frame
