// The typed chunked ways of Series sum, mean, min, max and argmax/argmin: the same
// answers as a plain serial pass below one chunk, and answers that do not depend on the
// number of workers above it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/storage/validity.h"
#include "frame/reductions/column_reduce_kernels.h"
#include "frame/reductions/series_arg_counts.h"
#include "frame/reductions/series_stats.h"
#include "frame_test_support.h"

namespace qv::frame::testing {
namespace {

using types::DType;
using types::DTypeKind;
using types::Scalar;


struct WorkerCount {
  explicit WorkerCount(std::uint64_t n) { columnar::test_hooks::set_worker_count(n); }
  ~WorkerCount() { columnar::test_hooks::set_worker_count(0); }
};

// Rows flagged false in `valid` are masked out.
Series masked_floats(std::vector<double> v, const std::vector<bool>& valid) {
  columnar::WordVec words((v.size() + 63) / 64, 0);
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (valid[i]) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  const std::uint64_t n = v.size();
  return series_of(columnar::column_from_f64_vec_with_validity(std::move(v), columnar::validity_from_words(words, n)));
}

Series masked_ints(const std::vector<std::int64_t>& v, const std::vector<bool>& valid) {
  std::vector<Scalar> cells;
  for (std::size_t i = 0; i < v.size(); ++i) cells.push_back(valid[i] ? Scalar::int64(v[i]) : Scalar::null());
  return series_of(columnar::column_new(DType(DTypeKind::Int64Nullable), std::move(cells)));
}

// Plain serial answers the chunked ways must give below one chunk.
struct Serial {
  double sum = 0.0;
  double mean = kNaN;
  std::optional<double> max;
  std::optional<double> min;
  std::optional<std::uint64_t> argmax;
  std::optional<std::uint64_t> argmin;
};

Serial serial_of(const std::vector<double>& v, const std::vector<bool>& valid) {
  Serial out;
  double comp = 0.0;
  double plain = 0.0;
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double x = v[i];
    if (std::isnan(x) || !valid[i]) continue;
    const double t = out.sum + x;
    comp += std::fabs(out.sum) >= std::fabs(x) ? (out.sum - t) + x : (x - t) + out.sum;
    out.sum = t;
    plain += x;
    ++count;
    if (!out.max || x > *out.max) out.max = x, out.argmax = i;
    if (!out.min || x < *out.min) out.min = x, out.argmin = i;
  }
  out.sum = std::isfinite(out.sum) ? out.sum + comp : out.sum;
  if (count > 0) out.mean = plain / static_cast<double>(count);
  return out;
}

std::uint64_t bits(const Scalar& s) { return std::bit_cast<std::uint64_t>(s.as_f64()); }
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

struct FloatCase {
  std::string name;
  std::vector<double> values;
};

std::vector<double> spread(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(static_cast<double>(i) * 0.7) * std::pow(10.0, static_cast<double>(i % 17) - 8);
  return v;
}

TEST(SeriesStatsFast, SmallFloatInputsMatchTheSerialPassBitForBit) {
  const std::vector<FloatCase> cases = {
      {"one value", {2.5}},
      {"NaN only", {kNaN, kNaN}},
      {"NaN among values", {1.0, kNaN, -3.0, 7.0, kNaN, 7.0}},
      {"cancelling magnitudes", {1e100, 1.0, -1e100, 3.0}},
      {"negative zeros", {-0.0, -0.0, kNaN}},
      {"zeros of both signs", {kNaN, -0.0, 0.0, -0.0}},
      {"infinities", {1.0, kInf, 2.0}},
      {"opposite infinities", {kInf, -kInf}},
      {"lanes and a tail", spread(1000 + 5)},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<bool> all(c.values.size(), true);
    const Serial want = serial_of(c.values, all);
    const Series s = float_series(c.values);
    EXPECT_EQ(bits(series_sum(s)), bits(want.sum));
    if (want.max) {
      EXPECT_EQ(bits(series_max(s)), bits(*want.max));
      EXPECT_EQ(bits(series_min(s)), bits(*want.min));
      EXPECT_EQ(series_argmax(s, true), want.argmax);
      EXPECT_EQ(series_argmin(s, true), want.argmin);
    } else {
      EXPECT_TRUE(series_max(s).is_missing());
      EXPECT_EQ(series_argmax(s, true), std::nullopt);
    }
  }
}

TEST(SeriesStatsFast, MaskedFloatsTakeNoPart) {
  std::vector<double> v = spread(300);
  std::vector<bool> valid(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) valid[i] = i % 3 != 1;
  v[4] = 1e9;  // masked: must not win
  valid[4] = false;
  const Serial want = serial_of(v, valid);
  const Series s = masked_floats(v, valid);
  EXPECT_EQ(bits(series_sum(s)), bits(want.sum));
  EXPECT_EQ(bits(series_mean(s)), bits(want.mean));
  EXPECT_EQ(bits(series_max(s)), bits(*want.max));
  EXPECT_EQ(bits(series_min(s)), bits(*want.min));

  const Series none = masked_floats({1.0, 2.0}, {false, false});
  EXPECT_EQ(bits(series_sum(none)), bits(0.0));
  EXPECT_TRUE(std::isnan(series_mean(none).as_f64()));
  EXPECT_TRUE(series_max(none).is_missing());
}

TEST(SeriesStatsFast, EmptyAndIntegerAndFlagColumns) {
  const Series empty = float_series({});
  EXPECT_EQ(bits(series_sum(empty)), bits(0.0));
  EXPECT_TRUE(std::isnan(series_mean(empty).as_f64()));
  EXPECT_TRUE(series_max(empty).is_missing());

  const Series ints = series_of(columnar::column_from_i64_vec({5, -2, std::numeric_limits<std::int64_t>::max(), 3}));
  EXPECT_EQ(series_sum(ints).as_int64(), std::numeric_limits<std::int64_t>::min() + 5);  // wraps
  EXPECT_EQ(series_max(ints).as_int64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(series_min(ints).as_int64(), -2);
  EXPECT_EQ(series_argmin(ints, true), 1U);

  const Series nullable = masked_ints({4, 100, -7, 9}, {true, false, true, true});
  EXPECT_EQ(series_sum(nullable).as_int64(), 6);
  EXPECT_EQ(series_max(nullable).as_int64(), 9);
  EXPECT_EQ(series_min(nullable).as_int64(), -7);
  EXPECT_EQ(series_mean(nullable).as_f64(), 2.0);
  EXPECT_TRUE(series_max(masked_ints({1}, {false})).is_missing());

  // Integers beyond 2^53 that round together tie: the first is the position.
  const std::int64_t big = (std::int64_t{1} << 53) + 1;
  EXPECT_EQ(series_argmax(series_of(columnar::column_from_i64_vec({1, big - 1, big})), true), 1U);

  const Series flags = series_of(columnar::column_from_bool_vec({1, 0, 1}));
  EXPECT_EQ(series_sum(flags).as_int64(), 2);
  EXPECT_TRUE(series_max(flags).as_bool());
  EXPECT_EQ(series_mean(flags).as_f64(), 2.0 / 3.0);
}

// Above one chunk the answers stay put whatever the number of workers.
TEST(SeriesStatsFast, LargeInputsDoNotDependOnTheWorkerCount) {
  const std::size_t n = 5 * kReduceParallelRows / 2 + 77;
  std::vector<double> v = spread(n);
  std::vector<bool> valid(n, true);
  for (std::size_t i = 0; i < n; i += 1013) v[i] = kNaN;
  std::vector<std::int64_t> ints(n);
  for (std::size_t i = 0; i < n; ++i) ints[i] = static_cast<std::int64_t>((i * 2654435761U) % 1000003) - 500000;
  const Serial want = serial_of(v, valid);

  std::optional<std::uint64_t> first_sum;
  std::optional<std::uint64_t> first_mean;
  for (const std::uint64_t workers : {1, 2, 3, 8}) {
    SCOPED_TRACE(workers);
    const WorkerCount pinned(workers);
    const Series s = float_series(v);
    const std::uint64_t sum = bits(series_sum(s));
    const std::uint64_t mean = bits(series_mean(s));
    if (!first_sum) first_sum = sum, first_mean = mean;
    EXPECT_EQ(sum, *first_sum);
    EXPECT_EQ(mean, *first_mean);
    EXPECT_NEAR(series_sum(s).as_f64(), want.sum, 1e-9 * std::fabs(want.sum) + 1e-12);
    EXPECT_EQ(bits(series_max(s)), bits(*want.max));
    EXPECT_EQ(bits(series_min(s)), bits(*want.min));
    EXPECT_EQ(series_argmax(s, true), want.argmax);
    EXPECT_EQ(series_argmin(s, true), want.argmin);

    const Series is = series_of(columnar::column_from_i64_vec(ints));
    std::int64_t total = 0;
    for (const std::int64_t x : ints) total += x;
    EXPECT_EQ(series_sum(is).as_int64(), total);
    EXPECT_EQ(series_max(is).as_int64(), 500002);
  }
}

TEST(SeriesStatsFast, ZeroOfTheFirstTyingRowIsTheExtremeAcrossChunks) {
  const std::size_t n = kReduceParallelRows + 10;
  std::vector<double> v(n, -1.0);
  v[n - 2] = -0.0;
  v[n - 1] = 0.0;
  for (const std::uint64_t workers : {1, 4}) {
    const WorkerCount pinned(workers);
    const Series s = float_series(v);
    EXPECT_TRUE(std::signbit(series_max(s).as_f64()));
    EXPECT_EQ(series_argmax(s, true), n - 2);
  }
}

TEST(SeriesStatsFast, LargeInfiniteSumsKeepTheirValue) {
  std::vector<double> v(kReduceParallelRows + 3, 1.0);
  v[kReduceChunkRows + 1] = kInf;
  EXPECT_EQ(series_sum(float_series(v)).as_f64(), kInf);
  v[3] = -kInf;
  EXPECT_TRUE(std::isnan(series_sum(float_series(v)).as_f64()));
}

}  // namespace
}  // namespace qv::frame::testing
