// Quantiles and medians of typed numeric columns, small (copied and selected) and large
// (counted in place), against the stable sort of the present values in row order.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/storage/validity.h"
#include "frame/reductions/column_reduce_kernels.h"
#include "frame/reductions/describe.h"
#include "frame/reductions/order_stats.h"
#include "frame/reductions/series_describe.h"
#include "frame/reductions/series_order_stats.h"
#include "frame/reductions/series_quantile.h"
#include "frame/reductions/series_stats.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace series_quantile_fast_test_local {

using testing::kInf;
using testing::kNaN;
using types::DType;
using types::DTypeKind;
using types::Scalar;

constexpr std::size_t kLarge = 70000;  // above the radix threshold
constexpr std::size_t kSmall = 999;
constexpr const char* kMethods[] = {"linear", "lower", "higher", "nearest", "midpoint"};
constexpr double kFractions[] = {0.0, 0.1, 0.25, 0.3, 0.5, 0.75, 0.999, 1.0};

struct Case {
  std::string name;
  Column column;
  std::vector<double> present;  // the values that take part, in row order
  bool float32 = false;
};

// Every 9th row masked.
std::vector<std::uint64_t> mask_words(std::size_t n) {
  std::vector<std::uint64_t> words((n + 63) / 64, 0);
  for (std::size_t r = 0; r < n; ++r)
    if (r % 9 != 4) words[r >> 6] |= std::uint64_t{1} << (r & 63);
  return words;
}

bool row_valid(const std::vector<std::uint64_t>& words, std::size_t r) { return ((words[r >> 6] >> (r & 63)) & 1) != 0; }

// Masked rows of a Float64 column read as typed values; a Float64Nullable column
// (`nullable`) goes through its Scalars.
Case float_case(std::string name, std::vector<double> v, bool masked, bool float32 = false, bool nullable = false) {
  Case c{std::move(name), testing::ints({}), {}, float32};
  const std::vector<std::uint64_t> words = mask_words(v.size());
  for (std::size_t r = 0; r < v.size(); ++r)
    if ((!masked || row_valid(words, r)) && !std::isnan(v[r])) c.present.push_back(v[r]);
  if (masked) {
    c.column = columnar::column_from_f64_vec_with_validity(v, columnar::validity_from_words(words, v.size()));
    if (nullable) c.column = columnar::column_astype(c.column, DType(DTypeKind::Float64Nullable));
  } else {
    c.column = columnar::column_from_f64_vec(std::move(v));
  }
  if (float32) {
    columnar::ColumnParts parts = Column(c.column).into_parts();
    parts.narrow_width = types::NarrowWidth::Float32;
    c.column = Column(std::move(parts));
  }
  return c;
}

Case int_case(std::string name, std::vector<std::int64_t> v, bool masked) {
  Case c{std::move(name), testing::ints(v), {}};
  const std::vector<std::uint64_t> words = mask_words(v.size());
  for (std::size_t r = 0; r < v.size(); ++r)
    if (!masked || row_valid(words, r)) c.present.push_back(static_cast<double>(v[r]));
  if (masked) {
    std::vector<Scalar> cells;
    for (std::size_t r = 0; r < v.size(); ++r) cells.push_back(row_valid(words, r) ? Scalar::int64(v[r]) : Scalar::null());
    c.column = columnar::column_new(DType(DTypeKind::Int64Nullable), std::move(cells));
  }
  return c;
}

Case bool_case(std::string name, std::size_t n) {
  std::vector<std::uint8_t> flags(n);
  Case c{std::move(name), testing::ints({}), {}};
  for (std::size_t r = 0; r < n; ++r) {
    flags[r] = (r * 7919 % 13) < 4 ? 1 : 0;
    c.present.push_back(flags[r] != 0 ? 1.0 : 0.0);
  }
  c.column = columnar::column_from_bool_vec(std::move(flags));
  return c;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const std::size_t n : {kSmall, kLarge}) {
    const std::string size = n == kLarge ? " large" : " small";
    std::mt19937_64 rng(n);
    std::normal_distribution<double> normal(0.0, 1e3);
    std::vector<double> spread(n), few(n), same(n, 2.5), zeros(n), edges(n), nan_all(n, kNaN), lone(n, kNaN);
    std::vector<std::int64_t> big(n);
    for (std::size_t r = 0; r < n; ++r) {
      spread[r] = r % 7 == 3 ? kNaN : normal(rng);
      few[r] = static_cast<double>(static_cast<int>(rng() % 5)) - 2.0;
      zeros[r] = r % 3 == 0 ? -0.0 : (r % 3 == 1 ? 0.0 : (r % 2 == 0 ? 1.0 : -1.0));
      edges[r] = r % 5 == 0 ? kInf : (r % 5 == 1 ? -kInf : normal(rng) * 1e300);
      big[r] = static_cast<std::int64_t>(rng()) >> (r % 3 == 0 ? 0 : 40);
    }
    lone[n / 3] = -4.5;
    out.push_back(float_case("spread with NaN" + size, spread, false));
    out.push_back(float_case("spread masked" + size, spread, true));
    out.push_back(float_case("spread nullable" + size, spread, true, false, true));
    out.push_back(float_case("spread float32" + size, spread, false, true));
    out.push_back(float_case("few distinct" + size, few, false));
    out.push_back(float_case("one value repeated" + size, same, true));
    out.push_back(float_case("signed zeros" + size, zeros, false));
    out.push_back(float_case("infinities and huge" + size, edges, false));
    out.push_back(float_case("all NaN" + size, nan_all, false));
    out.push_back(float_case("one present" + size, lone, true));
    out.push_back(int_case("wide ints" + size, big, false));
    out.push_back(int_case("ints masked" + size, big, true));
    out.push_back(bool_case("flags" + size, n));
  }
  out.push_back(float_case("empty", {}, false));
  return out;
}

bool is_plain_describe_kind(const DType& d) {
  return d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64) || d.is(DTypeKind::Int64Nullable) ||
         d.is(DTypeKind::Float64Nullable);
}

std::uint64_t bits(const Scalar& v) { return std::bit_cast<std::uint64_t>(v.as_f64()); }

std::vector<double> stable_sorted(const Case& c) {
  std::vector<double> sorted = c.present;
  std::stable_sort(sorted.begin(), sorted.end(), [](double a, double b) { return a < b; });
  return sorted;
}

}  // namespace series_quantile_fast_test_local
}  // namespace

using namespace series_quantile_fast_test_local;

TEST(SeriesQuantileFast, OneFractionMatchesTheStableSortBitForBit) {
  for (const Case& c : cases()) {
    const Series s = testing::series_of(c.column);
    const std::vector<double> sorted = stable_sorted(c);
    for (const char* method : kMethods) {
      for (const double q : kFractions) {
        const Scalar got = series_quantile(s, method, q);
        SCOPED_TRACE(c.name + " " + method + " q=" + std::to_string(q));
        if (c.present.empty()) {
          EXPECT_TRUE(got.is_missing());
          continue;
        }
        ASSERT_TRUE(got.is(types::ScalarTag::Float64));
        const double want =
            sorted_quantile_interp(sorted, *parse_quantile_interpolation(method), c.float32 ? lerp_f32_diff : lerp_f64, q);
        EXPECT_EQ(bits(got), std::bit_cast<std::uint64_t>(want));
      }
    }
  }
}

TEST(SeriesQuantileFast, FractionListsAgreeWithOneFractionAtATime) {
  const std::vector<std::vector<double>> lists{{0.3}, {0.9, 0.1, 0.5}, {0.0, 1.0, 0.25, 0.75, 0.5, 0.3, 0.999, 0.001}};
  for (const Case& c : cases()) {
    const Series s = testing::series_of(c.column);
    for (const std::vector<double>& fractions : lists) {
      const Series got = series_quantiles(s, fractions, "nearest");
      const std::span<const Scalar> cells = columnar::column_values(got.values);
      ASSERT_EQ(cells.size(), fractions.size());
      for (std::size_t i = 0; i < fractions.size(); ++i) {
        SCOPED_TRACE(c.name + " q=" + std::to_string(fractions[i]));
        const Scalar one = series_quantile(s, "nearest", fractions[i]);
        EXPECT_EQ(cells[i].is_missing(), one.is_missing());
        if (!one.is_missing()) {
          EXPECT_EQ(bits(cells[i]), bits(one));
        }
      }
    }
  }
}

TEST(SeriesQuantileFast, MedianMatchesTheGeneralKernel) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Series s = testing::series_of(c.column);
    const Scalar got = series_median(s);
    const Scalar general = numeric_column_median(c.column);
    EXPECT_EQ(got.is_missing(), general.is_missing());
    if (!general.is_missing()) {
      EXPECT_EQ(bits(got), bits(general));
    }
  }
}

}  // namespace qv::frame

namespace qv::frame {

// Nullable kinds keep the Scalar reading.
TEST(SeriesQuantileFast, LargeTypedColumnsAreReadInPlace) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const bool typed = !types::dtype_is_nullable(c.column.dtype());
    const bool large = columnar::column_len(c.column) >= kLarge;
    EXPECT_EQ(large_number_cells(c.column).has_value(), typed && large);
    EXPECT_EQ(present_numbers(c.column).has_value(), typed);
  }
}

}  // namespace qv::frame

namespace qv::frame {

// Both layouts, the default one and one with given percentiles.
TEST(SeriesQuantileFast, DescribeMatchesTheFrameDescribe) {
  const std::vector<double> percentiles{0.9, 0.05, 0.333};
  for (const Case& c : cases()) {
    if (c.float32 || !is_plain_describe_kind(c.column.dtype())) continue;
    const Series s = testing::series_of(c.column);
    const DataFrame frame = testing::frame_of({{"values", c.column}});
    for (const bool by_default : {true, false}) {
      SCOPED_TRACE(c.name + (by_default ? " default" : " percentiles"));
      const Series got = by_default ? series_describe_default(s) : series_describe(s, percentiles);
      const DataFrame want =
          by_default ? describe_numeric_default(frame) : describe_numeric_percentiles(frame, percentiles);
      EXPECT_EQ(testing::index_texts(got.index), testing::index_texts(want.index));
      const std::span<const Scalar> a = columnar::column_values(got.values);
      const std::span<const Scalar> b = columnar::column_values(*frame_column_at(want, 0));
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(got.values.dtype().kind(), frame_column_at(want, 0)->dtype().kind());
      for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(a[i].tag(), b[i].tag());
        if (a[i].is(types::ScalarTag::Float64)) {
          EXPECT_EQ(bits(a[i]), bits(b[i]));
        }
      }
    }
  }
}

}  // namespace qv::frame
