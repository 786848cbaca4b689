#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/arith/dot_columns.h"
#include "columnar/storage/test_hooks.h"
#include "dot_kernel/cpu_features.h"
#include "parallel_test_support.h"
#include "types/error.h"
#include "types/host_object.h"
#include "types/scalar.h"

using namespace qv::columnar;
using qv::columnar::testing::InertHost;
using qv::columnar::testing::panic_text;
using qv::columnar::testing::PortableGuard;
using qv::columnar::testing::WorkerCountGuard;

namespace {

// K views over a few shared buffers at different offsets, with values of many
// magnitudes so that any other order of additions changes the bits.
struct LeftMatrix {
  std::vector<std::vector<double>> dense;  // dense[k][i]: row i of view k
  DotLeftMatrix views;
};

LeftMatrix make_left(std::uint64_t k_len, std::uint64_t rows, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-10, 10);
  LeftMatrix m;
  std::vector<DotColumnView> views;
  for (std::uint64_t k = 0; k < k_len; ++k) {
    const std::uint64_t offset = k % 3;
    std::vector<double> buffer(offset + rows + 2);
    for (double& v : buffer) v = std::ldexp(unit(gen), exponent(gen));
    m.dense.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(offset),
                         buffer.begin() + static_cast<std::ptrdiff_t>(offset + rows));
    views.push_back({share_vec(std::move(buffer)), offset});
  }
  m.views = share_vec(std::move(views));
  return m;
}

std::vector<SharedBuf<double>> make_weights(std::uint64_t count, std::uint64_t k_len, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> unit(-4.0, 4.0);
  std::vector<SharedBuf<double>> out;
  for (std::uint64_t c = 0; c < count; ++c) {
    std::vector<double> w(k_len);
    for (double& v : w) v = unit(gen);
    out.push_back(share_vec(std::move(w)));
  }
  return out;
}

std::vector<double> naive(const LeftMatrix& m, const std::vector<double>& w, std::uint64_t rows) {
  std::vector<double> out(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    double acc = 0.0;
    for (std::size_t k = 0; k < m.dense.size() && k < w.size(); ++k) acc = acc + w[k] * m.dense[k][i];
    out[i] = acc;
  }
  return out;
}

::testing::AssertionResult same_bits_at_rows(std::span<const double> got, const std::vector<double>& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " values, want " << want.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(got[i]) != std::bit_cast<std::uint64_t>(want[i]))
      return ::testing::AssertionFailure() << "row " << i << ": " << got[i] << " != " << want[i];
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::span<const double>> spans(const std::vector<SharedBuf<double>>& ws) {
  std::vector<std::span<const double>> out;
  for (const auto& w : ws) out.emplace_back(*w);
  return out;
}

// The values a lazy column holds once computed (its once-cell), without reading it.
const std::vector<double>* computed(const Column& c) {
  const auto* b = c.storage().get_if<F64WeightedSum>();
  return b && b->typed.get() ? b->typed.get()->get() : nullptr;
}

TEST(DotColumns, DirectRoutesMatchTheNaiveLoop) {
  const std::uint64_t rows = 61;
  const LeftMatrix m = make_left(23, rows, 11);
  const auto ws = make_weights(8, 23, 12);
  for (bool portable : {false, true}) {
    PortableGuard guard(portable);
    SCOPED_TRACE(portable ? "portable" : "default");
    const auto packed = dot_prepack_left(*m.views, rows);
    EXPECT_EQ(packed.empty(), !qv::dot::dot_wide_enabled());
    const auto multi = dot_multi_vector(*m.views, packed, spans(ws), rows);
    const auto unpacked = dot_multi_vector(*m.views, {}, spans(ws), rows);
    const auto pooled = dot_multi_vector_pooled_with(m.views, ws, rows, DotSettings{});
    ASSERT_EQ(multi.size(), ws.size());
    ASSERT_EQ(pooled.size(), ws.size());
    for (std::size_t c = 0; c < ws.size(); ++c) {
      const auto want = naive(m, *ws[c], rows);
      EXPECT_TRUE(same_bits_at_rows(dot_matrix_vector(*m.views, *ws[c], rows), want)) << c;
      EXPECT_TRUE(same_bits_at_rows(multi[c], want)) << c;
      EXPECT_TRUE(same_bits_at_rows(unpacked[c], want)) << c;
      EXPECT_TRUE(same_bits_at_rows(pooled[c], want)) << c;
    }
    // Fewer weights than views: only the first terms take part.
    const std::vector<double> three{1.5, -2.0, 0.25};
    EXPECT_TRUE(same_bits_at_rows(dot_matrix_vector(*m.views, three, rows), naive(m, three, rows)));
  }
}

TEST(DotColumns, PooledProductOnManyWorkers) {
  // Enough work for several pool jobs at the default 200,000 per chunk.
  const std::uint64_t rows = 5000;
  const LeftMatrix m = make_left(40, rows, 21);
  const auto ws = make_weights(13, 40, 22);
  WorkerCountGuard workers(8);
  const DotSettings settings[] = {{}, {.pool_work_per_chunk = 0}, {.max_workers = 3}};
  for (const DotSettings& s : settings) {
    for (std::size_t count : {13, 5, 1}) {
      const std::vector<SharedBuf<double>> some(ws.begin(), ws.begin() + static_cast<std::ptrdiff_t>(count));
      const auto pooled = dot_multi_vector_pooled_with(m.views, some, rows, s);
      ASSERT_EQ(pooled.size(), count);
      for (std::size_t c = 0; c < count; ++c) EXPECT_TRUE(same_bits_at_rows(pooled[c], naive(m, *ws[c], rows))) << c;
    }
  }
  EXPECT_TRUE(dot_multi_vector_pooled_with(m.views, {}, rows, DotSettings{}).empty());
}

// A batch of lazy columns over two left matrices with a plain column between them.
struct Batch {
  LeftMatrix a, b;
  std::vector<SharedBuf<double>> wa, wb;
  std::vector<Column> columns;
  std::uint64_t rows_a, rows_b;
};

Batch make_batch() {
  Batch t;
  t.rows_a = 203;
  t.rows_b = 37;
  t.a = make_left(17, t.rows_a, 31);
  t.b = make_left(5, t.rows_b, 32);
  t.wa = make_weights(9, 17, 33);
  t.wb = make_weights(3, 5, 34);
  for (std::size_t c = 0; c < 7; ++c) t.columns.push_back(column_lazy_dot(t.a.views, t.wa[c], t.rows_a));
  t.columns.push_back(column_from_f64_vec({1.0, 2.0}));
  for (const auto& w : t.wb) t.columns.push_back(column_lazy_dot(t.b.views, w, t.rows_b));
  for (std::size_t c = 7; c < 9; ++c) t.columns.push_back(column_lazy_dot(t.a.views, t.wa[c], t.rows_a));
  return t;
}

void expect_batch_values(const Batch& t) {
  std::size_t ia = 0, ib = 0;
  for (const Column& c : t.columns) {
    if (!c.storage().get_if<F64WeightedSum>()) continue;
    const std::vector<double>* got = computed(c);
    ASSERT_NE(got, nullptr);
    const bool on_a = column_len(c) == t.rows_a;
    const auto want = on_a ? naive(t.a, *t.wa[ia++], t.rows_a) : naive(t.b, *t.wb[ib++], t.rows_b);
    EXPECT_TRUE(same_bits_at_rows(*got, want));
    EXPECT_TRUE(same_bits_at_rows(*column_f64_slice(c), want));
  }
}

TEST(DotColumns, BatchesGiveTheSameBitsUnderEverySetting) {
  const DotSettings serial{.serial = true};
  const DotSettings no_work_limit{.serial = false, .max_workers = 0, .work_per_worker = 0};
  const DotSettings capped{.serial = false, .max_workers = 2, .work_per_worker = 0};
  struct Case {
    const char* name;
    DotSettings settings;
    std::uint64_t workers;
  };
  const Case cases[] = {
      {"serial setting", serial, 8},        {"one worker", no_work_limit, 1},
      {"eight workers", no_work_limit, 8},  {"capped at two", capped, 8},
      {"three workers", no_work_limit, 3},
  };
  for (bool portable : {false, true}) {
    PortableGuard guard(portable);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (portable ? " portable" : ""));
      WorkerCountGuard workers(c.workers);
      Batch t = make_batch();
      const Column plain = t.columns[7];
      materialize_lazy_dot_columns_with(t.columns, c.settings);
      for (const Column& col : t.columns) EXPECT_FALSE(column_lazy_dot_pending(col));
      EXPECT_EQ(t.columns[7].storage_ptr(), plain.storage_ptr());  // left alone
      expect_batch_values(t);
    }
  }
  {
    // The parallel settings really fan out: with no thread allowed to start, they fail.
    WorkerCountGuard workers(4);
    Batch t = make_batch();
    test_hooks::limit_thread_starts(0);
    const std::string text = panic_text([&] { materialize_lazy_dot_columns_with(t.columns, no_work_limit); });
    test_hooks::limit_thread_starts(-1);
    EXPECT_EQ(text.rfind("failed to spawn thread", 0), 0u) << text;
  }
}

TEST(DotColumns, ReadsDuringABatchAgreeWithIt) {
  WorkerCountGuard workers(4);
  const DotSettings parallel{.serial = false, .max_workers = 0, .work_per_worker = 0};
  for (int round = 0; round < 20; ++round) {
    Batch t = make_batch();
    std::thread reader([&] {
      for (auto it = t.columns.rbegin(); it != t.columns.rend(); ++it) column_f64_slice(*it);
    });
    materialize_lazy_dot_columns_with(t.columns, parallel);
    reader.join();
    expect_batch_values(t);
  }
  // A column already read keeps its values; the batch skips it.
  Batch t = make_batch();
  const double* before = column_f64_slice(t.columns[2])->data();
  materialize_lazy_dot_columns_with(t.columns, parallel);
  EXPECT_EQ(column_f64_slice(t.columns[2])->data(), before);
  expect_batch_values(t);
}

TEST(DotColumns, WorkerCounts) {
  constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t cap;
    u128 work;
    std::uint64_t limit, tasks;
    u128 per_worker;
    std::uint64_t want;
  };
  const Case cases[] = {
      {0, 1'000'000'000, 8, 100, 2'000'000, 8},  // no cap
      {8, 1'000'000'000, 8, 100, 2'000'000, 8},  // a cap at the limit does not lower it
      {20, 1'000'000'000, 8, 100, 2'000'000, 8},
      {3, 1'000'000'000, 8, 100, 2'000'000, 3},
      {0, 1'000'000'000, 8, 5, 2'000'000, 5},    // one per task
      {0, 1'000'000, 8, 10, 2'000'000, 1},       // 10 x 1,000 rows x K = 100: too little work
      {0, 5'000'000, 8, 10, 2'000'000, 2},
      {0, 1, 8, 10, 0, 8},                       // per worker 0: no work bound
      {0, 0, 8, 0, 2'000'000, 1},                // at least 1
      {0, u128{kMax64} * 4, 64, 64, 1, 64},      // a quotient past 64 bits saturates
  };
  for (const Case& c : cases)
    EXPECT_EQ(dot_worker_count_with_cap(c.cap, c.work, c.limit, c.tasks, c.per_worker), c.want)
        << "cap " << c.cap << " tasks " << c.tasks;

  const DotSettings defaults{};
  WorkerCountGuard workers(8);
  EXPECT_EQ(dot_batch_workers(1'000'000, 10, defaults), 1u);
  EXPECT_EQ(dot_batch_workers(100'000'000, 10, defaults), 8u);
  EXPECT_EQ(dot_batch_workers(100'000'000, 1, defaults), 1u);
  EXPECT_EQ(dot_batch_workers(100'000'000, 10, DotSettings{.serial = true}), 1u);
}

// Sets the process-wide host flag, so it runs in the isolated process.
TEST(DotColumnsIsolated, SerialModeRunsOneWorker) {
  WorkerCountGuard workers(8);
  qv::types::set_host_flag();
  {
    auto cell = qv::types::wrap_host_object(std::make_unique<InertHost>());
    ASSERT_TRUE(qv::types::serial_mode_active());
    EXPECT_EQ(dot_batch_workers(100'000'000, 10, DotSettings{}), 1u);
    // With thread starts refused, a batch that tried to fan out would fail.
    test_hooks::limit_thread_starts(0);
    Batch t = make_batch();
    const DotSettings parallel{.serial = false, .max_workers = 0, .work_per_worker = 0};
    EXPECT_EQ(panic_text([&] { materialize_lazy_dot_columns_with(t.columns, parallel); }), "");
    EXPECT_EQ(panic_text([&] { dot_multi_vector_pooled_with(t.a.views, t.wa, t.rows_a, DotSettings{}); }), "");
    test_hooks::limit_thread_starts(-1);
    expect_batch_values(t);
  }
  EXPECT_FALSE(qv::types::serial_mode_active());
}

TEST(DotColumns, BrokenShapesPanic) {
  const LeftMatrix m = make_left(3, 10, 41);
  const auto ws = make_weights(2, 3, 42);
  EXPECT_NE(panic_text([&] { column_lazy_dot(m.views, ws[0], 13); }), "");
  EXPECT_EQ(panic_text([&] { column_lazy_dot(m.views, share_vec(std::vector<double>{1, 2}), 10); }),
            "dot: 2 weights for 3 left columns");
  const std::vector<double> short_w{1.0};
  const std::vector<std::span<const double>> mixed{*ws[0], short_w};
  for (bool portable : {false, true}) {
    PortableGuard guard(portable);
    EXPECT_EQ(panic_text([&] { dot_multi_vector(*m.views, {}, mixed, 10); }),
              "dot: weight vector 1 holds 1 entries, expected at least 3");
  }

  // A view outside its buffer fails inside a worker: raised once all have ended.
  WorkerCountGuard workers(4);
  std::vector<Column> cols;
  for (int c = 0; c < 4; ++c) cols.push_back(column_lazy_dot(m.views, ws[c % 2], 10));
  cols.emplace_back(qv::types::DType(qv::types::DTypeKind::Float64),
                    make_storage(F64WeightedSum{.columns = m.views, .weights = ws[0], .rows = 50}),
                    validity_new_all_valid(50));
  const DotSettings parallel{.serial = false, .max_workers = 0, .work_per_worker = 0};
  EXPECT_EQ(panic_text([&] { materialize_lazy_dot_columns_with(cols, parallel); }),
            "a scoped thread panicked");
}

}  // namespace
