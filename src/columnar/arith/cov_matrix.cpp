#include "columnar/arith/cov_matrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>

#include "columnar/arith/arith_internal.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/parallel/worker_pool.h"
#include "types/error.h"

namespace qv::columnar {

using arith_detail::kNaN;

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

// Four lanes in portable vector code (two SSE2 registers on a baseline build).
typedef double F64x4 __attribute__((vector_size(32)));

struct ColumnSums {
  double s = 0.0;
  double q = 0.0;
};

// Row-order sums, the same on every path.
ColumnSums sums_of(std::span<const double> x) {
  ColumnSums out;
  for (double v : x) {
    out.s += v;
    out.q += v * v;
  }
  return out;
}

std::uint64_t max_workers() { return std::min<std::uint64_t>(worker_pool_size(), kCovMaxWorkers); }

// Column c minus its first finite value (0 without one).
std::vector<double> shift_column(const F64ColumnSlice& col, std::uint64_t n) {
  const std::span<const double> buf = col.buffer ? std::span<const double>(*col.buffer) : std::span<const double>();
  checked_range_end(col.offset, n, buf.size());
  const std::span<const double> x = buf.subspan(col.offset, n);
  double shift = 0.0;
  for (double v : x) {
    if (std::isfinite(v)) {
      shift = v;
      break;
    }
  }
  std::vector<double> shifted(n);
  for (std::uint64_t k = 0; k < n; ++k) shifted[k] = x[k] - shift;
  return shifted;
}

struct ShiftedColumn {
  std::vector<double> values;
  ColumnSums sums;
};

// The shifted copies and their sums. From 2^20 cells the columns go to workers that
// claim them one at a time; each column is shifted and summed the same way either way.
std::vector<ShiftedColumn> shift_and_sum(std::span<const F64ColumnSlice> columns, std::uint64_t n,
                                         std::uint64_t pool) {
  const std::uint64_t p = columns.size();
  const auto work = [&columns, n](std::uint64_t c) {
    ShiftedColumn out{shift_column(columns[c], n), {}};
    out.sums = sums_of(out.values);
    return out;
  };
  const std::uint64_t w = std::min(std::max<std::uint64_t>(p, 1), pool);
  std::uint64_t cells = 0;
  const bool large = __builtin_mul_overflow(p, n, &cells) || cells >= kCovParallelSumCells;
  if (w <= 1 || !large) {
    std::vector<ShiftedColumn> out;
    out.reserve(p);
    for (std::uint64_t c = 0; c < p; ++c) out.push_back(work(c));
    return out;
  }
  std::atomic<std::uint64_t> counter{0};
  std::vector<ClaimedList<ShiftedColumn>> lists;
  std::exception_ptr failure;
  {
    FanOutScope<ClaimedList<ShiftedColumn>> scope(w, WorkerErrors::AsPanics);
    fan_out_detail::start_claim_workers(scope, w, counter, p, 1, work);
    // A worker's failure is passed on as it is, once every worker has ended.
    for (std::size_t i = 0; i < scope.started(); ++i) {
      auto& o = scope.join(i);
      if (o.failure) {
        if (!failure) failure = o.failure;
      } else {
        lists.push_back(std::move(*o.value));
      }
    }
    scope.finish();
  }
  if (failure) std::rethrow_exception(failure);
  return take_gathered_slots(place_claimed(std::move(lists), p), "every column summed");
}

// Adds the lower triangle of a chunk's partial into c.
void add_partial(std::span<double> c, std::span<const double> partial, std::uint64_t p) {
  if (partial.size() != c.size()) return;
  for (std::uint64_t i = 0; i < p; ++i) {
    for (std::uint64_t j = 0; j <= i; ++j) c[i + j * p] += partial[i + j * p];
  }
}

std::vector<double> chunk_partial(std::span<const std::vector<double>> shifted, std::uint64_t p, RowRange r) {
  std::vector<double> partial(p * p, 0.0);
  std::vector<double> scratch(4 * (r.end - r.start));
  gram_tile_kernel(shifted, p, r.start, r.end, scratch, partial);
  return partial;
}

// Chunked cross products. Partials are added into c in chunk order as soon as every
// earlier chunk is in, so at most 2 * workers partials exist at a time; a worker waits
// before claiming a chunk too far ahead of the reduction.
void chunked_cross_products(std::span<const std::vector<double>> shifted, std::uint64_t p,
                            const std::vector<RowRange>& ranges, std::uint64_t pool, std::span<double> c) {
  const std::uint64_t nr = ranges.size();
  const std::uint64_t workers = std::min<std::uint64_t>(nr, pool);
  if (workers <= 1) {
    for (const RowRange& r : ranges) add_partial(c, chunk_partial(shifted, p, r), p);
    return;
  }
  const std::uint64_t window = 2 * workers;
  std::mutex mu;
  std::condition_variable cv;
  std::uint64_t next_claim = 0;
  std::uint64_t next_add = 0;
  bool failed = false;
  std::vector<std::vector<double>> pending(nr);

  const auto body = [&] {
    try {
      for (;;) {
        std::uint64_t m = 0;
        {
          std::unique_lock lock(mu);
          cv.wait(lock, [&] { return failed || next_claim >= nr || next_claim < next_add + window; });
          if (failed || next_claim >= nr) return;
          m = next_claim++;
        }
        std::vector<double> partial = chunk_partial(shifted, p, ranges[m]);
        {
          std::lock_guard lock(mu);
          pending[m] = std::move(partial);
          while (next_add < nr && !pending[next_add].empty()) {
            add_partial(c, pending[next_add], p);
            std::vector<double>().swap(pending[next_add]);
            ++next_add;
          }
        }
        cv.notify_all();
      }
    } catch (...) {
      {
        std::lock_guard lock(mu);
        failed = true;
      }
      cv.notify_all();
      throw;
    }
  };

  bool any_failed = false;
  {
    FanOutScope<Done> scope(workers, WorkerErrors::AsPanics);
    try {
      for (std::uint64_t k = 0; k < workers; ++k) scope.start(body);
    } catch (...) {
      // Release the started workers from their waits before the scope joins them.
      {
        std::lock_guard lock(mu);
        failed = true;
      }
      cv.notify_all();
      throw;
    }
    for (std::size_t i = 0; i < scope.started(); ++i) any_failed |= static_cast<bool>(scope.join(i).failure);
    scope.finish();
  }
  if (any_failed) fan_out_detail::panic_scoped_thread();
  QV_CHECK(next_add == nr, "every row chunk added");
}

}  // namespace

std::vector<std::vector<double>> shift_columns_by_first_finite(std::span<const F64ColumnSlice> columns,
                                                               std::uint64_t n) {
  std::vector<std::vector<double>> out;
  out.reserve(columns.size());
  for (const F64ColumnSlice& col : columns) out.push_back(shift_column(col, n));
  return out;
}

void gram_tile_kernel(std::span<const std::vector<double>> shifted, std::uint64_t p, std::uint64_t first,
                      std::uint64_t end, std::span<double> scratch, std::span<double> c) {
  QV_CHECK(first <= end, "gram tile rows are in order");
  QV_CHECK(shifted.size() >= p, "gram tile has every column");
  const std::uint64_t rows = end - first;
  std::uint64_t need = 0;
  QV_CHECK(!__builtin_mul_overflow(rows, std::uint64_t{4}, &need) && scratch.size() >= need,
           "gram tile scratch holds four values per row");
  std::uint64_t cells = 0;
  QV_CHECK(!__builtin_mul_overflow(p, p, &cells) && c.size() >= cells, "gram tile output holds P * P entries");
  for (std::uint64_t i = 0; i < p; ++i) {
    if (shifted[i].size() < end) panic_range_end(end, shifted[i].size());
  }
  if (rows == 0) return;

  for (std::uint64_t i0 = 0; i0 < p; i0 += 4) {
    const std::uint64_t ni = std::min<std::uint64_t>(4, p - i0);
    // The tile's rows, interleaved four values per row.
    for (std::uint64_t a = 0; a < 4; ++a) {
      if (a < ni) {
        const double* x = shifted[i0 + a].data() + first;
        for (std::uint64_t k = 0; k < rows; ++k) scratch[k * 4 + a] = x[k];
      } else {
        for (std::uint64_t k = 0; k < rows; ++k) scratch[k * 4 + a] = 0.0;
      }
    }
    for (std::uint64_t j0 = 0; j0 <= i0; j0 += 4) {
      const std::uint64_t nj = std::min<std::uint64_t>(4, p - j0);
      double acc[4][4] = {};
      const double* xj[4];
      for (std::uint64_t b = 0; b < 4; ++b) xj[b] = shifted[j0 + std::min(b, nj - 1)].data() + first;
      const double* xi = scratch.data();
      if (nj == 4) {
        // One vector of the tile's four i-values per row against each broadcast
        // j-value: every lane is one entry's own row-order sum.
        F64x4 v0{}, v1{}, v2{}, v3{};
        for (std::uint64_t k = 0; k < rows; ++k, xi += 4) {
          F64x4 x;
          std::memcpy(&x, xi, sizeof x);
          v0 += x * xj[0][k];
          v1 += x * xj[1][k];
          v2 += x * xj[2][k];
          v3 += x * xj[3][k];
        }
        for (int a = 0; a < 4; ++a) {
          acc[a][0] = v0[a];
          acc[a][1] = v1[a];
          acc[a][2] = v2[a];
          acc[a][3] = v3[a];
        }
      } else {
        for (std::uint64_t k = 0; k < rows; ++k, xi += 4) {
          for (std::uint64_t b = 0; b < nj; ++b) {
            const double y = xj[b][k];
            for (int a = 0; a < 4; ++a) acc[a][b] += xi[a] * y;
          }
        }
      }
      for (std::uint64_t a = 0; a < ni; ++a) {
        for (std::uint64_t b = 0; b < nj; ++b) {
          const std::uint64_t i = i0 + a, j = j0 + b;
          if (j <= i) c[i + j * p] += acc[a][b];
        }
      }
    }
  }
}

std::vector<RowRange> row_chunk_ranges(std::uint64_t chunk_len, std::uint64_t n, std::uint64_t chunks) {
  std::vector<RowRange> out;
  if (chunk_len == 0) return out;
  for (std::uint64_t m = 0; m < chunks; ++m) {
    std::uint64_t start = 0;
    if (__builtin_mul_overflow(m, chunk_len, &start) || start >= n) break;
    const std::uint64_t end = n - start > chunk_len ? start + chunk_len : n;
    out.push_back({start, end});
  }
  return out;
}

std::vector<double> cov_corr_matrix(const CovCorrInput& input) {
  const std::uint64_t p = input.ncols;
  const std::uint64_t n = input.nrows;
  std::uint64_t cells = 0;
  QV_CHECK(!__builtin_mul_overflow(p, p, &cells), "matrix order fits in memory");
  std::vector<double> result(cells, 0.0);
  if (p == 0) return result;
  QV_CHECK(input.columns && input.columns->size() >= p, "covariance input has every column");

  const std::uint64_t pool = max_workers();
  std::vector<std::vector<double>> shifted;
  std::vector<ColumnSums> sums;
  shifted.reserve(p);
  sums.reserve(p);
  for (ShiftedColumn& col : shift_and_sum(std::span(*input.columns).first(p), n, pool)) {
    shifted.push_back(std::move(col.values));
    sums.push_back(col.sums);
  }

  std::vector<double> c(cells, 0.0);
  std::uint64_t products = 0;
  const bool chunked =
      n > 1 && (__builtin_mul_overflow(n, cells, &products) || products >= kCovChunkedProducts);
  if (chunked) {
    const std::uint64_t k = std::min(n, kCovMaxWorkers);
    const std::uint64_t len = ceil_div(n, k);
    chunked_cross_products(shifted, p, row_chunk_ranges(len, n, k), pool, c);
  } else {
    std::vector<double> scratch(4 * std::max<std::uint64_t>(n, 1));
    gram_tile_kernel(shifted, p, 0, n, scratch, c);
  }

  const std::uint64_t m = std::max<std::uint64_t>(input.min_periods, 2);
  const double nf = static_cast<double>(n);
  for (std::uint64_t i = 0; i < p; ++i) {
    for (std::uint64_t j = 0; j <= i; ++j) {
      double v = kNaN;
      if (n >= m) {
        const ColumnSums& si = sums[i];
        const ColumnSums& sj = sums[j];
        const double cross = i == j ? si.q : c[i + j * p];
        v = (cross - (si.s / nf) * (sj.s / nf) * nf) / (nf - 1.0);
        if (!input.covariance) {
          const double mi = si.s / nf;
          const double mj = sj.s / nf;
          const double ss_i = si.q - mi * mi * nf;
          const double ss_j = sj.q - mj * mj * nf;
          const double tol = nf * 4.0 * kEpsilon;
          if (sj.q * tol >= ss_j || si.q * tol >= ss_i) {
            v = kNaN;
          } else {
            v = v / std::sqrt((ss_i / (nf - 1.0)) * (ss_j / (nf - 1.0)));
            if (v > 1.0) v = 1.0;
            if (v < -1.0) v = -1.0;
          }
        }
      }
      result[i + j * p] = v;
      result[j + i * p] = v;
    }
  }
  return result;
}

}  // namespace qv::columnar
