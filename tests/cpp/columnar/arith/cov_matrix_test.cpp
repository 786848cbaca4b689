#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/arith/cov_matrix.h"
#include "parallel_test_support.h"
#include "types/error.h"

using namespace qv::columnar;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::same_bits;
using qv::columnar::testing::ThreadStartGuard;
using qv::columnar::testing::WorkerCountGuard;

namespace {

using qv::columnar::testing::kNaN;

struct CovResult {
  std::shared_ptr<CovCorrInput> input;
  std::vector<Column> columns;
};

CovResult make_result(const std::vector<std::vector<double>>& cols, std::uint64_t n, std::uint64_t min_periods,
                      bool covariance) {
  auto input = std::make_shared<CovCorrInput>();
  std::vector<F64ColumnSlice> slices;
  for (const auto& c : cols) slices.push_back({share_vec(c), 0});
  input->columns = share_vec(std::move(slices));
  input->ncols = cols.size();
  input->nrows = n;
  input->min_periods = min_periods;
  input->covariance = covariance;
  CovResult out{input, {}};
  for (std::uint64_t j = 0; j < cols.size(); ++j) {
    out.columns.emplace_back(qv::types::DTypeKind::Float64,
                             make_storage(MatrixColumn{.column = j, .stride = cols.size(), .input = input}),
                             validity_new_all_valid(cols.size()));
  }
  return out;
}

const std::vector<double>& column_of(const CovResult& r, std::uint64_t j) {
  return backing_typed_values(*r.columns[j].storage().get_if<MatrixColumn>());
}

std::vector<double> direct(const std::vector<std::vector<double>>& cols, std::uint64_t n, std::uint64_t min_periods,
                           bool covariance) {
  auto r = make_result(cols, n, min_periods, covariance);
  return cov_corr_matrix(*r.input);
}

std::vector<std::vector<double>> random_columns(std::uint64_t p, std::uint64_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> dist(3.0, 2.0);
  std::vector<std::vector<double>> cols(p, std::vector<double>(n));
  for (auto& c : cols)
    for (auto& v : c) v = dist(rng);
  return cols;
}

}  // namespace

TEST(CovMatrix, SmallCovarianceAndCorrelation) {
  const std::vector<std::vector<double>> cols{{1, 2, 3}, {2, 4, 6}};
  EXPECT_EQ(direct(cols, 3, 0, true), (std::vector<double>{1, 2, 2, 4}));
  EXPECT_EQ(direct(cols, 3, 0, false), (std::vector<double>{1, 1, 1, 1}));
  // Negative correlation is clamped at -1, never past it.
  const auto neg = direct({{1, 2, 3}, {3, 2, 1}}, 3, 0, false);
  EXPECT_EQ(neg[1], -1.0);
  EXPECT_EQ(neg[2], -1.0);
}

TEST(CovMatrix, ConstantColumnAndMissingRowCounts) {
  const std::vector<std::vector<double>> cols{{5, 5, 5, 5}, {1, 3, 2, 7}};
  const auto corr = direct(cols, 4, 0, false);
  EXPECT_TRUE(std::isnan(corr[0]));  // itself included
  EXPECT_TRUE(std::isnan(corr[1]));
  EXPECT_TRUE(std::isnan(corr[2]));
  EXPECT_EQ(corr[3], 1.0);
  const auto cov = direct(cols, 4, 0, true);
  EXPECT_EQ(cov[0], 0.0);
  EXPECT_EQ(cov[1], 0.0);
  EXPECT_EQ(cov[2], 0.0);

  struct Case {
    std::uint64_t n, min_periods;
  };
  for (const Case c : {Case{4, 5}, Case{0, 0}, Case{1, 0}, Case{1, 1}}) {
    for (bool covariance : {true, false}) {
      for (double v : direct(cols, c.n, c.min_periods, covariance))
        EXPECT_TRUE(std::isnan(v)) << "n=" << c.n << " min_periods=" << c.min_periods;
    }
  }
  EXPECT_TRUE(direct({}, 10, 0, true).empty());
}

TEST(CovMatrix, ShiftKeepsPrecisionForLargeOffsets) {
  std::vector<double> a, b, a0, b0;
  for (int k = 0; k < 50; ++k) {
    const double x = (k % 7) * 0.25, y = ((k * 3) % 11) * 0.5;
    a.push_back(1e9 + x);
    b.push_back(2e9 + y);
    a0.push_back(x);
    b0.push_back(y);
  }
  const auto big = direct({a, b}, 50, 0, false);
  const auto small = direct({a0, b0}, 50, 0, false);
  EXPECT_TRUE(same_bits(big, small));
  EXPECT_EQ(small[0], 1.0);
  EXPECT_GT(std::fabs(small[1]), 0.0);
}

TEST(CovMatrix, NanOrInfinitySpoilsOnlyItsRowAndColumn) {
  const auto m = direct({{1, 2, 3, 4}, {1, kNaN, 3, 5}, {2, 1, 0, -1}}, 4, 0, false);
  const std::uint64_t p = 3;
  for (std::uint64_t i = 0; i < p; ++i) {
    EXPECT_TRUE(std::isnan(m[i + 1 * p])) << i;
    EXPECT_TRUE(std::isnan(m[1 + i * p])) << i;
  }
  EXPECT_EQ(m[0], 1.0);
  EXPECT_EQ(m[0 + 2 * p], -1.0);
  // The first finite value shifts a column that starts with infinity.
  const auto inf = direct({{std::numeric_limits<double>::infinity(), 1, 2}, {1, 2, 3}}, 3, 0, true);
  EXPECT_FALSE(std::isfinite(inf[0]));
  EXPECT_EQ(inf[3], 1.0);
}

TEST(CovMatrix, GramTileMatchesNaiveSumsAtEveryTileEdge) {
  for (std::uint64_t p : {1, 3, 4, 5, 9}) {
    const auto cols = random_columns(p, 37, static_cast<unsigned>(p));
    std::vector<double> c(p * p, 0.0), scratch(4 * 30);
    gram_tile_kernel(cols, p, 5, 35, scratch, c);
    for (std::uint64_t i = 0; i < p; ++i) {
      for (std::uint64_t j = 0; j < p; ++j) {
        if (j > i) {
          EXPECT_EQ(c[i + j * p], 0.0) << "upper triangle stays untouched";
          continue;
        }
        double s = 0.0;
        for (std::uint64_t k = 5; k < 35; ++k) s += cols[i][k] * cols[j][k];
        EXPECT_EQ(c[i + j * p], s) << p << " " << i << " " << j;
      }
    }
  }
  std::vector<double> c(4), small(3);
  const auto cols = random_columns(2, 10, 1);
  EXPECT_NE(panic_text([&] { gram_tile_kernel(cols, 2, 0, 10, small, c); }), "");
  std::vector<double> big(44);
  EXPECT_NE(panic_text([&] { gram_tile_kernel(cols, 2, 0, 11, big, c); }), "") << "rows past the columns";
}

TEST(CovMatrix, RowChunkRanges) {
  EXPECT_EQ(row_chunk_ranges(3, 7, 3), (std::vector<RowRange>{{0, 3}, {3, 6}, {6, 7}}));
  // n = 65 over 64 chunks of 2 rows: the empty ranges are left out.
  const auto r = row_chunk_ranges(2, 65, 64);
  ASSERT_EQ(r.size(), 33u);
  EXPECT_EQ(r.back(), (RowRange{64, 65}));
  EXPECT_TRUE(row_chunk_ranges(5, 0, 4).empty());
}

TEST(CovMatrix, ColumnShorterThanRowCountPanics) {
  EXPECT_NE(panic_text([] { direct({{1, 2, 3}, {1, 2}}, 3, 0, true); }), "");
}

// Large enough for parallel column sums (P * n >= 2^20) and chunked cross products
// (n * P * P >= 2^23).
TEST(CovMatrix, BitIdenticalAtAnyWorkerCount) {
  const std::uint64_t p = 9, n = 120'000;
  const auto cols = random_columns(p, n, 42);
  std::vector<double> serial;
  {
    WorkerCountGuard one(1);
    serial = direct(cols, n, 0, false);
  }
  for (std::uint64_t w : {2, 3, 7, 64}) {
    qv::columnar::testing::ParallelGuard guard(w);
    EXPECT_TRUE(same_bits(serial, direct(cols, n, 0, false))) << w << " workers";
  }
  {
    WorkerCountGuard guard(5);
    const auto cov_par = direct(cols, n, 0, true);
    WorkerCountGuard one(1);
    EXPECT_TRUE(same_bits(cov_par, direct(cols, n, 0, true)));
  }

  // The cross products are per-chunk row-order sums added in chunk order.
  const std::uint64_t chunk = (n + 63) / 64;
  const auto cov = direct(cols, n, 0, true);
  const std::uint64_t i = 7, j = 2;
  double c = 0.0, si = 0.0, sj = 0.0;
  std::vector<double> shifted_i(n), shifted_j(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    shifted_i[k] = cols[i][k] - cols[i][0];
    shifted_j[k] = cols[j][k] - cols[j][0];
  }
  for (std::uint64_t start = 0; start < n; start += chunk) {
    double part = 0.0;
    for (std::uint64_t k = start; k < std::min(n, start + chunk); ++k) part += shifted_i[k] * shifted_j[k];
    c += part;
  }
  for (std::uint64_t k = 0; k < n; ++k) {
    si += shifted_i[k];
    sj += shifted_j[k];
  }
  const double nf = static_cast<double>(n);
  const double expect = (c - (si / nf) * (sj / nf) * nf) / (nf - 1.0);
  EXPECT_EQ(cov[i + j * p], expect);
  EXPECT_EQ(cov[j + i * p], expect);
}

TEST(CovMatrix, LazyColumnsComputeTheMatrixOnce) {
  const auto r = make_result({{1, 2, 3}, {2, 4, 6}, {3, 1, 2}}, 3, 0, true);
  EXPECT_EQ(r.input->matrix.get(), nullptr) << "nothing is computed before a read";
  EXPECT_EQ(column_len(r.columns[1]), 3u);
  EXPECT_EQ(column_of(r, 1), (std::vector<double>{2, 4, -1}));
  const auto* matrix = r.input->matrix.get();
  ASSERT_NE(matrix, nullptr);
  const double* data = (*matrix)->data();
  EXPECT_EQ(column_of(r, 0), (std::vector<double>{1, 2, -0.5}));
  EXPECT_EQ(column_of(r, 2), (std::vector<double>{-0.5, -1, 1}));
  EXPECT_EQ((*r.input->matrix.get())->data(), data);
  const auto values = column_values(r.columns[2]);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[2].as_f64(), 1.0);
}

TEST(CovMatrix, FailedWorkerStartPanicsAndALaterReadRetries) {
  const std::uint64_t p = 9, n = 120'000;
  const auto r = make_result(random_columns(p, n, 7), n, 0, false);
  WorkerCountGuard workers(4);
  {
    ThreadStartGuard starts(1);
    const std::string text = panic_text([&] { column_of(r, 0); });
    EXPECT_TRUE(qv::columnar::testing::starts_with(text, "failed to spawn thread")) << text;
  }
  EXPECT_EQ(r.input->matrix.get(), nullptr);
  EXPECT_EQ(column_of(r, 3)[3], 1.0);

  // One column: serial sums, then the chunked cross products fail to start a worker;
  // the worker already running is released and joined.
  const std::uint64_t rows = kCovChunkedProducts;
  std::vector<std::vector<double>> col(1, std::vector<double>(rows));
  for (std::uint64_t k = 0; k < rows; ++k) col[0][k] = static_cast<double>(k % 1000) * 0.5;
  const auto one = make_result(col, rows, 0, true);
  {
    ThreadStartGuard starts(1);
    const std::string text = panic_text([&] { column_of(one, 0); });
    EXPECT_TRUE(qv::columnar::testing::starts_with(text, "failed to spawn thread")) << text;
  }
  const double var = column_of(one, 0)[0];
  WorkerCountGuard serial(1);
  EXPECT_EQ(var, direct(col, rows, 0, true)[0]);
}
