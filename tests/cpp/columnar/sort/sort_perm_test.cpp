#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/gather/element_services.h"
#include "columnar/sort/sort_perm.h"
#include "parallel_test_support.h"
#include "types/dtype.h"
#include "types/period_freq.h"

using namespace qv::columnar;
using namespace qv::columnar::testing;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::kNaT;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;

namespace {

using Perm = std::vector<std::uint64_t>;

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
using qv::columnar::testing::kMin;
using qv::columnar::testing::kMax;

// The stable order of `less` over positions, for comparison with the kernels.
template <class Less>
Perm reference_order(std::uint64_t n, Less less) {
  Perm p(n);
  std::iota(p.begin(), p.end(), std::uint64_t{0});
  std::stable_sort(p.begin(), p.end(), less);
  return p;
}

Perm both(const Column& c, bool ascending) { return column_sort_permutation(c, ascending); }

struct NumericCase {
  const char* name;
  Column column;
  Perm ascending;
  Perm descending;
};

TEST(SortPermNumeric, SmallColumnsBothDirections) {
  const std::int64_t t1 = 1'000, t2 = 2'000;
  const std::vector<NumericCase> cases = {
      {"empty", column_from_i64_values({}), {}, {}},
      {"one row", column_from_i64_values({7}), {0}, {0}},
      {"one missing row", column_new(DType(DTypeKind::Float64), {Scalar::null()}), {0}, {0}},
      {"int64", column_from_i64_values({3, 1, 2}), {1, 2, 0}, {0, 2, 1}},
      {"int64 ties keep order", column_from_i64_values({1, 1, 0, 1}), {2, 0, 1, 3}, {0, 1, 3, 2}},
      {"int64 extremes", column_from_i64_values({0, kMax, kMin, -1}), {2, 3, 0, 1}, {1, 0, 3, 2}},
      {"signed zeros tie", column_from_f64_values({2.0, -0.0, 0.0, -1.0}), {3, 1, 2, 0}, {0, 1, 2, 3}},
      {"infinities", column_from_f64_values({kInf, 1.0, -kInf}), {2, 1, 0}, {0, 1, 2}},
      {"float missing and NaN last",
       column_from_f64_vec_with_validity({1.0, 9.0, 0.5, kNaN}, mask_missing(4, {1})),
       {2, 0, 1, 3},
       {0, 2, 1, 3}},
      {"float NaN rows from a vector", column_from_f64_vec({kNaN, 2.0, kNaN, 1.0}), {3, 1, 0, 2}, {1, 3, 0, 2}},
      {"int64 with missing rows",
       column_new(DType(DTypeKind::Int64), {Scalar::int64(5), Scalar::null(), Scalar::int64(-5), Scalar::int64(5)}),
       {2, 0, 3, 1},
       {0, 3, 2, 1}},
      {"datetime NaT in an all-valid buffer", column_from_datetime_vec({kNaT, t2, t1}), {2, 1, 0}, {1, 2, 0}},
      {"timedelta with a mask and NaT",
       column_from_timedelta_vec_with_validity({t2, 5, kNaT, t1}, mask_missing(4, {1})),
       {3, 0, 1, 2},
       {0, 3, 1, 2}},
  };
  for (const NumericCase& c : cases) {
    EXPECT_EQ(both(c.column, true), c.ascending) << c.name;
    EXPECT_EQ(both(c.column, false), c.descending) << c.name;
  }
}

// A NaN held in a column whose mask marks every row valid must not jump to the front
// of a descending sort: it stays with the missing rows at the end.
TEST(SortPermNumeric, NaNInAllValidFloatColumnStaysLast) {
  const Column c = column_from_f64_values({1.0, kNaN, -kInf, kInf, -kNaN, 0.0});
  ASSERT_TRUE(validity_all_valid(c.validity()));
  EXPECT_EQ(column_sort_permutation(c, true), (Perm{2, 5, 0, 3, 1, 4}));
  EXPECT_EQ(column_sort_permutation(c, false), (Perm{3, 0, 5, 2, 1, 4}));

  const std::vector<double> values = {kNaN, -1.0, kInf, kNaN};
  EXPECT_EQ(sort_permutation_f64(values, true), (Perm{1, 2, 0, 3}));
  EXPECT_EQ(sort_permutation_f64(values, false), (Perm{2, 1, 0, 3}));
}

TEST(SortPermNumeric, SliceSortsMatchAReference) {
  std::mt19937_64 rng(7);
  std::vector<std::int64_t> ints(5000);
  std::vector<double> floats(5000);
  for (std::size_t i = 0; i < ints.size(); ++i) {
    ints[i] = static_cast<std::int64_t>(rng() % 200) - 100;
    floats[i] = static_cast<double>(ints[i]) / 4.0;
  }
  for (const bool asc : {true, false}) {
    const auto less_i = [&](std::uint64_t a, std::uint64_t b) { return asc ? ints[a] < ints[b] : ints[a] > ints[b]; };
    const auto less_f = [&](std::uint64_t a, std::uint64_t b) {
      return asc ? floats[a] < floats[b] : floats[a] > floats[b];
    };
    EXPECT_EQ(sort_permutation(ints, asc), reference_order(ints.size(), less_i));
    EXPECT_EQ(sort_permutation_f64(floats, asc), reference_order(floats.size(), less_f));
  }
}

TEST(SortPermGeneric, BoolPeriodAndMixedValues) {
  const Column bools = column_new(DType(DTypeKind::Bool),
                                  {Scalar::boolean(true), Scalar::null(), Scalar::boolean(false), Scalar::boolean(true)});
  EXPECT_EQ(column_sort_permutation(bools, true), (Perm{2, 0, 3, 1}));
  EXPECT_EQ(column_sort_permutation(bools, false), (Perm{0, 3, 2, 1}));

  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  const Column periods = column_new(DType(DTypeKind::Period), {Scalar::period(5, monthly), Scalar::period(kNaT, monthly),
                                                                 Scalar::period(3, monthly)});
  EXPECT_EQ(column_sort_permutation(periods, true), (Perm{2, 0, 1}));
  EXPECT_EQ(column_sort_permutation(periods, false), (Perm{0, 2, 1}));

  // Numbers of different kinds compare by value; a text and a number are equal.
  const Column mixed = column_object_from_scalars(
      {Scalar::float64(2.5), Scalar::int64(1), Scalar::null(), Scalar::int64(3), Scalar::float64(0.5)});
  EXPECT_EQ(column_sort_permutation(mixed, true), (Perm{4, 1, 0, 3, 2}));
  EXPECT_EQ(column_sort_permutation(mixed, false), (Perm{3, 0, 1, 4, 2}));
  const Column text_and_number = column_object_from_scalars({Scalar::utf8("b"), Scalar::int64(1)});
  EXPECT_EQ(column_sort_permutation(text_and_number, true), (Perm{0, 1}));
  EXPECT_EQ(column_sort_permutation(text_and_number, false), (Perm{0, 1}));
}

TEST(SortPermText, TextBackings) {
  const Column buffer = column_from_utf8_buffer({'b', 'a', 'a', 'b'}, {0, 1, 2, 4, 4});
  EXPECT_EQ(column_sort_permutation(buffer, true), (Perm{3, 1, 2, 0}));
  EXPECT_EQ(column_sort_permutation(buffer, false), (Perm{0, 2, 1, 3}));

  // Missing row, then "b", then "a", in a text backing with its own mask.
  const Column nullable = column_from_utf8_parts({'b', 'a'}, {0, 0, 1, 2}, mask_missing(3, {0}));
  ASSERT_NE(nullable.storage().get_if<Utf8NullableBuffer>(), nullptr);
  EXPECT_EQ(column_sort_permutation(nullable, true), (Perm{2, 1, 0}));
  EXPECT_EQ(column_sort_permutation(nullable, false), (Perm{1, 2, 0}));

  // Materialised text values; a non-text value sends the column to the generic path.
  const Column texts = column_new(DType(DTypeKind::Utf8), {Scalar::utf8("z"), Scalar::utf8("\xC3\xA9"), Scalar::utf8("a")});
  EXPECT_EQ(column_sort_permutation(texts, true), (Perm{2, 0, 1}));
  const Column with_number =
      column_object_from_scalars({Scalar::utf8("b"), Scalar::utf8("a"), Scalar::int64(1), Scalar::null()});
  EXPECT_EQ(column_sort_permutation(with_number, true), (Perm{1, 0, 2, 3}));
}

// Keys spread over many top-16-bit buckets take the split from 2^20 keys on.
TEST(SortPermRadix, SerialAndParallelAgree) {
  qv::columnar::testing::ParallelGuard workers(4);
  std::mt19937_64 rng(11);
  for (const std::uint64_t n : {kRadixParallelMinKeys - 1, kRadixParallelMinKeys}) {
    std::vector<std::uint64_t> keys(n);
    // Few distinct values per bucket, so ties are common.
    for (std::uint64_t& k : keys) k = (rng() % 4096) << 52 | (rng() % 3);
    const Perm got = radix_sort_permutation(keys);
    EXPECT_EQ(got, reference_order(n, [&](std::uint64_t a, std::uint64_t b) { return keys[a] < keys[b]; })) << n;
  }
}

TEST(SortPermRadix, SplitGateAndFallback) {
  WorkerCountGuard workers(4);
  std::mt19937_64 rng(3);
  std::vector<std::uint64_t> spread(kRadixParallelMinKeys);
  for (std::uint64_t& k : spread) k = rng();
  std::vector<std::uint64_t> below(spread.begin(), spread.end() - 1);
  // Keys sharing their top 16 bits cannot be split and sort serially.
  std::vector<std::uint64_t> narrow(kRadixParallelMinKeys);
  for (std::uint64_t& k : narrow) k = 0x1234000000000000ULL | (rng() & 0xFFFFFFFFFFFFULL);

  ThreadStartGuard no_threads(0);
  EXPECT_TRUE(starts_with(panic_text([&] { radix_sort_permutation(spread); }), "failed to spawn thread"));
  EXPECT_EQ(panic_text([&] { radix_sort_permutation(below); }), "");
  Perm got;
  EXPECT_EQ(panic_text([&] { got = radix_sort_permutation(narrow); }), "");
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [&](std::uint64_t a, std::uint64_t b) { return narrow[a] < narrow[b]; }));
  {
    WorkerCountGuard one(1);
    EXPECT_EQ(panic_text([&] { radix_sort_permutation(spread); }), "");
  }
}

// A large Float64 column with missing rows and NaN goes through the split as well.
TEST(SortPermRadix, LargeFloatColumnWithMissingRows) {
  WorkerCountGuard workers(3);
  // Enough present rows remain to split.
  const std::uint64_t n = kRadixParallelMinKeys + 30000;
  std::mt19937_64 rng(5);
  std::normal_distribution<double> dist(0.0, 1e3);
  std::vector<double> values(n);
  WordVec words(word_count_for(n), ~std::uint64_t{0});
  for (std::uint64_t i = 0; i < n; ++i) {
    values[i] = std::round(dist(rng));
    if (i % 97 == 0) values[i] = kNaN;
    if (i % 89 == 0) words[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
  }
  words.back() &= low_bits_mask(n & 63);
  const Column c = column_from_f64_vec_with_validity(values, validity_from_words(words, n));
  for (const bool asc : {true, false}) {
    const auto missing = [&](std::uint64_t r) { return std::isnan(values[r]) || !((words[r >> 6] >> (r & 63)) & 1); };
    const Perm want = reference_order(n, [&](std::uint64_t a, std::uint64_t b) {
      if (missing(a) || missing(b)) return !missing(a) && missing(b);
      return asc ? values[a] < values[b] : values[a] > values[b];
    });
    EXPECT_EQ(column_sort_permutation(c, asc), want) << asc;
  }
}

}  // namespace
