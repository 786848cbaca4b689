#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/test_hooks.h"
#include "frame/model/row_ops.h"
#include "frame/reductions/cumulative_kernels.h"
#include "types/error.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace cumulative_kernels_test_local {

using columnar::Column;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using testing::rejection_of;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }

std::vector<double> values_of(const Column& c) {
  std::vector<double> out;
  for (const Scalar& v : columnar::column_values(c))
    out.push_back(v.is_missing() ? kNaN : v.is(types::ScalarTag::Int64) ? static_cast<double>(v.as_int64()) : v.as_f64());
  return out;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Stand-ins for the Series operations: running sum and maximum over numbers; a text is
// refused. With skipna false every row from the first missing one is missing.
template <bool kMax>
Series running(const Series& source, bool skipna) {
  std::vector<double> out;
  double acc = kMax ? -INFINITY : 0.0;
  bool poisoned = false;
  bool seen = false;
  for (const Scalar& v : columnar::column_values(source.values)) {
    if (v.is(types::ScalarTag::Utf8)) throw FrameError::compatibility_rejected("text is not numeric: " + v.as_utf8());
    const bool missing = v.is_missing() || (v.is(types::ScalarTag::Float64) && std::isnan(v.as_f64()));
    poisoned |= missing && !skipna;
    if (poisoned || missing) {
      out.push_back(kNaN);
      continue;
    }
    const double x = v.is(types::ScalarTag::Int64) ? static_cast<double>(v.as_int64()) : v.as_f64();
    acc = kMax ? (seen ? std::max(acc, x) : x) : acc + x;
    seen = true;
    out.push_back(acc);
  }
  return series_new(source.name, source.index, columnar::column_from_f64_vec(std::move(out)));
}

// Restores the processor count when a test ends.
struct WorkerGuard {
  ~WorkerGuard() { columnar::test_hooks::set_worker_count(0); }
};

DataFrame numbers(std::uint64_t columns, std::uint64_t rows) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < columns; ++j) {
    std::vector<double> f(rows);
    std::vector<std::int64_t> i(rows);
    for (std::uint64_t r = 0; r < rows; ++r) {
      f[r] = (r * 7 + j) % 11 == 0 ? kNaN : 0.1 * static_cast<double>((r * 13 + j * 5) % 97) - 3.0;
      i[r] = static_cast<std::int64_t>((r * 31 + j) % 17) - 8;
    }
    pairs.emplace_back(fmt::format("c{}", j), j % 2 ? ints(std::move(i)) : floats(std::move(f)));
  }
  return frame_of(std::move(pairs));
}

TEST(CumulativeKernels, SerialEqualsParallelAndEachColumnAlone) {
  WorkerGuard guard;
  struct Case {
    std::string name;
    DataFrame frame;
    bool parallel;  // whether the gate sends it to workers at 4 workers
  };
  const std::vector<Case> cases = {
      {"three columns over the cell gate", numbers(3, 8000), true},
      {"one column", numbers(1, 20000), false},
      {"below the cell gate", numbers(4, 100), false},
      {"no rows", numbers(3, 0), false},
  };
  const std::vector<std::pair<std::string, SeriesCumOp>> ops = {{"sum", &running<false>}, {"max", &running<true>}};
  for (const Case& c : cases)
    for (const auto& [op_name, op] : ops)
      for (bool skipna : {true, false}) {
        const std::string what = c.name + " " + op_name + (skipna ? " skipna" : "");
        columnar::test_hooks::set_worker_count(4);
        const std::uint64_t before = columnar::test_hooks::thread_starts();
        const auto parallel = frame_cum_columns(c.frame, skipna, op);
        EXPECT_EQ(columnar::test_hooks::thread_starts() > before, c.parallel) << what;
        columnar::test_hooks::set_worker_count(1);
        const auto serial = frame_cum_columns(c.frame, skipna, op);
        const auto plain = frame_cum_columns_serial(c.frame, skipna, op);
        ASSERT_EQ(parallel.size(), frame_shape(c.frame).second) << what;
        ASSERT_EQ(serial.size(), parallel.size()) << what;
        for (std::uint64_t j = 0; j < parallel.size(); ++j) {
          const auto alone = values_of(op(frame_column_series_at(c.frame, j), skipna).values);
          EXPECT_TRUE(same_bits(values_of(parallel[j]), alone)) << what << " column " << j;
          EXPECT_TRUE(same_bits(values_of(serial[j]), alone)) << what << " column " << j;
          EXPECT_TRUE(same_bits(values_of(plain[j]), alone)) << what << " column " << j;
        }
      }
}

TEST(CumulativeKernels, AColumnErrorFailsBothPaths) {
  WorkerGuard guard;
  std::vector<Scalar> texts;
  for (int r = 0; r < 6000; ++r) texts.push_back(r == 4000 ? Scalar::utf8("abc") : Scalar::float64(r));
  DataFrame frame = numbers(4, 6000);
  frame = frame_of({{"a", *frame_column_at(frame, 0)},
                    {"b", *frame_column_at(frame, 1)},
                    {"t", columnar::column_from_scalars(texts)},
                    {"d", *frame_column_at(frame, 3)}});
  for (std::uint64_t workers : {4, 1}) {
    columnar::test_hooks::set_worker_count(workers);
    EXPECT_EQ(rejection_of([&] { frame_cum_columns(frame, true, &running<false>); }), "text is not numeric: abc")
        << workers;
  }
  EXPECT_EQ(rejection_of([&] { frame_cum_columns_serial(frame, true, &running<true>); }), "text is not numeric: abc");
  // A worker that meets the error gives it, not the columns it built before.
  std::atomic<std::uint64_t> counter{0};
  EXPECT_EQ(rejection_of([&] { frame_cum_column_worker(frame, true, counter, 4, &running<false>); }),
            "text is not numeric: abc");
  EXPECT_EQ(counter.load(), 3u);
}

TEST(CumulativeKernels, DenseViewsBorrowFloatsAndTakeConvertedInts) {
  const DataFrame frame = frame_of({{"f", floats({1.5, 2.5})}, {"i", ints({1, 2})}, {"g", floats({3.0, 4.0})},
                                    {"m", floats({1.0, kNaN})}, {"j", ints({5, 6})}});
  const std::vector<std::uint8_t> flags = {0, 1, 0, 0, 1};
  const std::vector<std::vector<double>> converted = {{1.0, 2.0}};
  std::vector<std::span<const double>> out(4);
  EXPECT_EQ(dense_column_views(frame, 0, 3, flags, converted, out, 1), 3u);
  EXPECT_EQ(out[1].data(), columnar::column_f64_slice(*frame_column_at(frame, 0))->data());
  EXPECT_EQ(out[2].data(), converted[0].data());
  EXPECT_EQ(out[3].data(), columnar::column_f64_slice(*frame_column_at(frame, 2))->data());

  const std::vector<std::uint8_t> unflagged_int = {0, 0, 0, 0, 0};
  const auto panic_of = [&](auto f) {
    try {
      f();
    } catch (const qv::Panic& p) {
      return std::string(p.what());
    }
    return std::string("no panic");
  };
  EXPECT_NE(panic_of([&] { dense_column_views(frame, 3, 5, flags, converted, out, 0); }).find(
                "Float64 column checked all-valid above"),
            std::string::npos);
  EXPECT_NE(panic_of([&] { dense_column_views(frame, 1, 2, unflagged_int, converted, out, 0); }).find(
                "Float64 column checked all-valid above"),
            std::string::npos);
  EXPECT_NE(panic_of([&] { dense_column_views(frame, 1, 2, flags, {}, out, 0); }).find("one owned vec per Int64 column"),
            std::string::npos);
  EXPECT_NE(panic_of([&] { dense_column_views(frame, 0, 3, flags, converted, out, 2); }), "no panic");
}

}  // namespace cumulative_kernels_test_local
}  // namespace
}  // namespace qv::frame
