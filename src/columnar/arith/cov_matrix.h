// Covariance / Pearson correlation matrix of P Float64 columns of n rows.
//
// The result columns (MatrixColumn backings) share one CovCorrInput; the first read of
// any of them runs `cov_corr_matrix` (declared in column_storage.h) once. Columns are
// shifted by their first finite value, summed per column, and their cross products are
// accumulated over row chunks whose partial matrices are added in chunk order, so the
// bits never depend on the worker count or on scheduling.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// Column sums go parallel from this many cells (P * n), cross products from this many
// multiply-adds (n * P * P); at most kCovMaxWorkers workers and row chunks.
inline constexpr std::uint64_t kCovParallelSumCells = 1'048'576;
inline constexpr std::uint64_t kCovChunkedProducts = 8'388'608;
inline constexpr std::uint64_t kCovMaxWorkers = 64;

struct RowRange {
  std::uint64_t start;
  std::uint64_t end;
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

// Copies of the first n rows of every column minus the column's first finite value
// (0 when it has none). A column shorter than n rows is a panic.
std::vector<std::vector<double>> shift_columns_by_first_finite(std::span<const F64ColumnSlice> columns,
                                                               std::uint64_t n);

// Adds x_i[k] * x_j[k] for every pair j <= i and row k in [first, end) into c at
// i + j * p; each entry gets one sum taken in row order. `scratch` holds at least
// 4 * (end - first) values.
void gram_tile_kernel(std::span<const std::vector<double>> shifted, std::uint64_t p, std::uint64_t first,
                      std::uint64_t end, std::span<double> scratch, std::span<double> c);

// [m * chunk_len, min((m + 1) * chunk_len, n)) for m below `chunks`, empty ranges left out.
std::vector<RowRange> row_chunk_ranges(std::uint64_t chunk_len, std::uint64_t n, std::uint64_t chunks);

}  // namespace qv::columnar
