#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/compare/column_stats.h"
#include "parallel_test_support.h"
#include "types/dtype.h"

using namespace qv::columnar;
using namespace qv::columnar::testing;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::kNaT;
using qv::types::NullKind;
using qv::types::Scalar;
using qv::types::ScalarTag;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;

template <class T>
std::vector<T> owned(std::initializer_list<T> v) {
  return std::vector<T>(v);
}

Column f64_chunks(std::vector<std::vector<double>> parts) {
  std::vector<F64SliceRecord> records;
  std::uint64_t total = 0;
  for (auto& p : parts) {
    // Each chunk is a window inside a larger buffer.
    p.insert(p.begin(), -99.0);
    p.push_back(-99.0);
    const std::uint64_t count = p.size() - 2;
    records.push_back({share_vec(std::move(p)), 1, count});
    total += count;
  }
  return column_from_f64_chunks(std::move(records), total);
}

Column i64_chunks(std::vector<std::vector<std::int64_t>> parts) {
  std::vector<I64SliceRecord> records;
  std::uint64_t total = 0;
  for (auto& p : parts) {
    const std::uint64_t count = p.size();
    records.push_back({share_vec(std::move(p)), 0, count});
    total += count;
  }
  return column_from_i64_chunks(std::move(records), total);
}

bool is_null_nan(const Scalar& s) { return s.is(ScalarTag::Null) && s.null_kind() == NullKind::NaN; }

struct Named {
  const char* name;
  Column column;
};

// Every column holds the present values 1, 2, 3, 4 among missing rows, NaN and
// non-numbers that must be left out.
TEST(ColumnStats, SameValuesThroughEveryRoute) {
  const std::vector<Named> columns = {
      {"f64 buffer", column_from_f64_values({1, 2, 3, 4})},
      {"f64 chunks", f64_chunks({{1, 2}, {}, {3, kNaN, 4}})},
      {"f64 NaN rows", column_from_f64_vec({kNaN, 1, 2, kNaN, 3, 4})},
      {"f64 zeros in missing rows", column_from_f64_vec_with_validity({1, 0, 2, 3, 0, 4}, mask_missing(6, {1, 4}))},
      {"f64 NaN in missing runs", column_from_f64_vec_with_validity({1, kNaN, kNaN, 2, 3, 4}, runs_mask({{1, 2}}, 6))},
      {"f64 zeros in missing runs", column_from_f64_vec_with_validity({1, 2, 0, 0, 3, 4}, runs_mask({{2, 2}}, 6))},
      {"f64 valid NaN", column_from_f64_vec_with_validity({1, kNaN, 2, 3, 4, 7}, mask_missing(6, {5}))},
      {"i64 values", column_from_i64_values({1, 2, 3, 4})},
      {"i64 chunks", i64_chunks({{1}, {2, 3}, {4}})},
      {"i64 missing rows", column_new(DType(DTypeKind::Int64), {Scalar::int64(1), Scalar::null(), Scalar::int64(2),
                                                                Scalar::int64(3), Scalar::int64(4)})},
      {"i64 nullable", column_new(DType(DTypeKind::Int64Nullable), {Scalar::int64(1), Scalar::int64(2), Scalar::null(),
                                                                    Scalar::int64(3), Scalar::int64(4)})},
      {"f64 nullable", column_new(DType(DTypeKind::Float64Nullable), {Scalar::float64(1), Scalar::null(),
                                                                      Scalar::float64(2), Scalar::float64(3),
                                                                      Scalar::float64(4)})},
      {"mixed objects", column_object_from_scalars({Scalar::int64(1), Scalar::float64(2), Scalar::utf8("x"),
                                                    Scalar::int64(3), Scalar::null(), Scalar::float64(4)})},
  };
  const double var1 = 5.0 / 3.0;
  for (const Named& c : columns) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(column_var(c.column, 1, true).as_f64(), var1);
    EXPECT_DOUBLE_EQ(column_var(c.column, 0, true).as_f64(), 1.25);
    EXPECT_DOUBLE_EQ(column_std(c.column, 1, true).as_f64(), std::sqrt(var1));
    EXPECT_DOUBLE_EQ(column_sem(c.column, 1, true).as_f64(), std::sqrt(var1) / 2.0);
    EXPECT_DOUBLE_EQ(column_std_skipna(c.column, 1).as_f64(), std::sqrt(var1));
    EXPECT_TRUE(is_null_nan(column_std(c.column, 4, true)));
    EXPECT_TRUE(is_null_nan(column_var_skipna(c.column, 5)));
    EXPECT_DOUBLE_EQ(column_sem_skipna(c.column, 3).as_f64(), std::sqrt(5.0) / 2.0);
  }
}

TEST(ColumnStats, BoolColumnsUseTheirZerosAndOnes) {
  const Column bools = column_from_bool_vec({1, 0, 1, 1});
  EXPECT_DOUBLE_EQ(column_var(bools, 1, true).as_f64(), 0.25);
  const Column nullable = column_new(DType(DTypeKind::BoolNullable),
                                     {Scalar::boolean(true), Scalar::null(), Scalar::boolean(false)});
  EXPECT_DOUBLE_EQ(column_var(nullable, 1, true).as_f64(), 0.5);
}

TEST(ColumnStats, SkipnaOffStopsAtTheFirstMissingValue) {
  struct Case {
    const char* name;
    Column column;
    bool nat;
  };
  const std::vector<Case> cases = {
      {"f64 NaN rows", column_from_f64_vec({1, kNaN, 3}), false},
      {"f64 missing row", column_from_f64_vec_with_validity({1, 0, 3}, mask_missing(3, {1})), false},
      {"f64 NaN in a chunk", f64_chunks({{1}, {kNaN}}), false},
      {"f64 NaN in an all-valid buffer", column_from_f64_values({1, kNaN}), false},
      {"i64 missing row", column_new(DType(DTypeKind::Int64), {Scalar::int64(1), Scalar::null(), Scalar::int64(2)}),
       false},
      {"timedelta NaT", column_from_timedelta_vec_with_validity({1, kNaT, 3}, validity_new_all_valid(3)), true},
      {"timedelta missing row", column_from_timedelta_vec_with_validity({1, 2, 3}, mask_missing(3, {0})), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Scalar& s : {column_var(c.column, 1, false), column_std(c.column, 0, false), column_sem(c.column, 1, false)}) {
      if (c.nat) {
        ASSERT_TRUE(s.is(ScalarTag::Timedelta64));
        EXPECT_EQ(s.as_timedelta_ns(), kNaT);
      } else {
        ASSERT_TRUE(s.is(ScalarTag::Float64));
        EXPECT_TRUE(std::isnan(s.as_f64()));
      }
    }
  }
  // Nothing missing: the same as skipping.
  const Column clean = column_from_f64_values({1, 2, 3, 4});
  EXPECT_DOUBLE_EQ(column_var(clean, 1, false).as_f64(), 5.0 / 3.0);
}

TEST(ColumnStats, GenericValues) {
  const Column durations =
      column_from_timedelta_vec_with_validity({1000, 2000, kNaT, 3000, 4000}, validity_new_all_valid(5));
  const Scalar std1 = column_std(durations, 1, true);
  ASSERT_TRUE(std1.is(ScalarTag::Timedelta64));
  EXPECT_EQ(std1.as_timedelta_ns(), 1290);  // sqrt(5e6 / 3) = 1290.99…, truncated
  const Scalar sem1 = column_sem(durations, 1, true);
  ASSERT_TRUE(sem1.is(ScalarTag::Timedelta64));
  EXPECT_EQ(sem1.as_timedelta_ns(), 645);
  const Scalar var1 = column_var(durations, 1, true);
  ASSERT_TRUE(var1.is(ScalarTag::Float64));
  EXPECT_DOUBLE_EQ(var1.as_f64(), 5e6 / 3.0);
  const Scalar too_few = column_std(durations, 4, true);
  ASSERT_TRUE(too_few.is(ScalarTag::Timedelta64));
  EXPECT_EQ(too_few.as_timedelta_ns(), kNaT);

  // Texts and instants are not numbers: nothing takes part.
  EXPECT_TRUE(is_null_nan(column_std(column_from_utf8_buffer({'a', 'b'}, {0, 1, 2}), 0, true)));
  EXPECT_TRUE(is_null_nan(column_var(column_from_datetime_vec({1, 2, 3}), 0, true)));

  // Numbers and durations mix; a spread beyond the range of a duration is NaT.
  const Scalar huge = column_values_std(std::vector<Scalar>{Scalar::timedelta64(0), Scalar::float64(2e19)}, 0);
  EXPECT_EQ(huge.as_timedelta_ns(), kNaT);
  const Scalar inf = column_values_std(std::vector<Scalar>{Scalar::timedelta64(1), Scalar::float64(kInf)}, 0);
  EXPECT_EQ(inf.as_timedelta_ns(), kNaT);
}

TEST(ColumnStats, ChunkSlices) {
  const Column c = f64_chunks({{1, 2}, {3}});
  const auto slices = column_f64_chunk_slices(c);
  ASSERT_TRUE(slices.has_value());
  ASSERT_EQ(slices->size(), 2u);
  EXPECT_EQ(std::vector<double>((*slices)[0].begin(), (*slices)[0].end()), (std::vector<double>{1, 2}));
  EXPECT_EQ(std::vector<double>((*slices)[1].begin(), (*slices)[1].end()), (std::vector<double>{3}));
  EXPECT_FALSE(column_f64_chunk_slices(column_from_f64_values({1})));
  EXPECT_FALSE(column_i64_chunk_slices(c));
  EXPECT_TRUE(column_i64_chunk_slices(i64_chunks({{1}})));

  // A chunk window past its buffer is a broken invariant.
  std::vector<F64SliceRecord> bad = {{share_vec<double>({1.0}), 1, 1}};
  const Column broken = column_from_f64_chunks(std::move(bad), 1);
  EXPECT_NE(panic_text([&] { column_f64_chunk_slices(broken); }), "");
}

TEST(ColumnStats, ChunkedArgExtreme) {
  struct Case {
    std::vector<std::vector<double>> chunks;
    bool want_max;
    std::uint64_t position;
  };
  const std::vector<Case> cases = {
      {{{3, 1, 1}}, false, 1},
      {{{kNaN, 7}}, false, 1},
      {{{kNaN, kNaN}}, false, 0},
      {{{-kInf, -kInf}}, true, 0},
      {{{kInf}, {kInf}}, false, 0},
      {{{5, 2, 9}, {2, 9, 1, 1}}, false, 5},
      {{{5, 2, 9}, {2, 9, 1, 1}}, true, 2},
      // Equal extremes in different lanes, and twice in one lane (positions 1 and 9).
      {{{0, -3, 0, 0}, {0, 0, 0, 0, 0, -3, 0}, {-3}}, false, 1},
      {{{0, 0, 0, 0}, {0, 0, 0, 8, 0, 8, 0}, {8, 0}}, true, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(column_f64_chunked_arg_extreme(f64_chunks(c.chunks), c.want_max), c.position);
  }
  EXPECT_FALSE(column_f64_chunked_arg_extreme(f64_chunks({}), false));
  EXPECT_FALSE(column_f64_chunked_arg_extreme(column_from_f64_values({1}), false));
}

TEST(ColumnStats, ChunkedSumWraps) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(column_i64_chunked_sum(i64_chunks({{kMax}, {1}})), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(column_i64_chunked_sum(i64_chunks({})), 0);
  EXPECT_EQ(column_i64_chunked_sum(i64_chunks({{1, 2, 3, 4, 5}, {6, 7}, {-100}})), -72);
  EXPECT_FALSE(column_i64_chunked_sum(column_from_i64_values({1})));
}

TEST(ColumnStats, MissingRowHelpers) {
  const std::vector<double> values = {1, kNaN, kNaN, 4, 0, kNaN};
  EXPECT_TRUE(missing_rows_all_nan(values, mask_missing(6, {1, 2, 5})));
  EXPECT_FALSE(missing_rows_all_nan(values, mask_missing(6, {1, 4})));
  EXPECT_TRUE(missing_rows_all_nan(values, runs_mask({{1, 2}}, 6)));
  EXPECT_FALSE(missing_rows_all_nan(values, runs_mask({{1, 2}, {4, 2}}, 6)));
  EXPECT_TRUE(missing_rows_all_nan(values, validity_new_all_valid(6)));

  // 70 rows: the second block covers 6 rows only.
  std::vector<double> long_values(70, 1.0);
  long_values[3] = kNaN;
  long_values[66] = kNaN;
  const WordVec words = valid_non_nan_words(long_values, mask_missing(70, {5, 68}));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], ~std::uint64_t{0} & ~(std::uint64_t{1} << 3) & ~(std::uint64_t{1} << 5));
  EXPECT_EQ(words[1], std::uint64_t{0b111111} & ~(std::uint64_t{1} << 2) & ~(std::uint64_t{1} << 4));
}

}  // namespace
