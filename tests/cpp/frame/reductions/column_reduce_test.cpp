// Column-wise reductions by name, the no-skip reductions, column counts and the dense
// sum and mean of a transposed float block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "columnar/parallel_test_support.h"
#include "columnar/storage/column_build.h"
#include "frame/frame_test_support.h"
#include "frame/model/column_meta.h"
#include "frame/reductions/column_counts.h"
#include "frame/reductions/column_reduce.h"
#include "frame/reductions/dense_sum_mean.h"
#include "frame/model/column_store.h"
#include "frame/model/lazy_transpose.h"
#include "frame/reshape/frame_transpose.h"

namespace qv::frame {
namespace {
namespace column_reduce_test_local {

using columnar::column_new;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::kNaN;
using testing::rejection_of;
using types::DType;
using types::DTypeKind;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column texts(std::vector<Scalar> v) { return column_new(DType(DTypeKind::Utf8), std::move(v)); }
Column durations(std::vector<std::int64_t> ns) {
  std::vector<Scalar> v;
  for (std::int64_t x : ns) v.push_back(Scalar::timedelta64(x));
  return column_new(DType(DTypeKind::Timedelta64), std::move(v));
}
Scalar text(const char* s) { return Scalar::utf8(s); }

const Scalar& value_at(const Series& s, std::size_t i) { return columnar::column_values(s.values)[i]; }

std::vector<double> floats_of(const Series& s);

// Floats match to 1e-12 relative (NaN matches NaN); other kinds by value and kind.
void expect_scalar(const Scalar& got, const Scalar& want) {
  if (want.is(types::ScalarTag::Float64) && got.is(types::ScalarTag::Float64)) {
    if (std::isnan(want.as_f64())) {
      EXPECT_TRUE(std::isnan(got.as_f64())) << got.as_f64();
    } else {
      EXPECT_NEAR(got.as_f64(), want.as_f64(), 1e-12 * std::max(1.0, std::fabs(want.as_f64())));
    }
    return;
  }
  EXPECT_EQ(got.tag(), want.tag()) << types::scalar_fmt(got) << " vs " << types::scalar_fmt(want);
  EXPECT_TRUE(types::scalar_eq(got, want) || (got.is_missing() && want.is_missing()))
      << types::scalar_fmt(got) << " vs " << types::scalar_fmt(want);
}

TEST(ColumnReduceByName, OneColumnResults) {
  const std::int64_t day = 86'400'000'000'000;
  const Column stamps = column_new(DType::datetime64(), {Scalar::datetime64(0), Scalar::datetime64(day)});
  const std::string stamp_texts =
      types::scalar_fmt(Scalar::datetime64(0)) + types::scalar_fmt(Scalar::datetime64(day));
  struct Case {
    const char* op;
    Column column;
    Scalar want;
  };
  const std::vector<Case> cases{
      {"sum", texts({text("a"), Scalar::null(), text("b")}), text("ab")},
      {"sum", texts({Scalar::null(), Scalar::null()}), Scalar::int64(0)},
      {"sum", stamps, Scalar::utf8(stamp_texts)},
      {"max", texts({text("b"), text("a"), text("b")}), text("b")},
      {"min", texts({text("b"), text("a"), Scalar::null()}), text("a")},
      {"max", texts({Scalar::null(), Scalar::null()}), Scalar::null(types::NullKind::NaN)},
      {"mean", texts({Scalar::null(), Scalar::null()}), Scalar::null(types::NullKind::NaN)},
      {"sum", ints({1, 2, 3}), Scalar::int64(6)},
      {"sum", columnar::column_from_bool_vec({1, 0, 1}), Scalar::int64(2)},
      {"sum", floats({1.5, kNaN, 2.0}), Scalar::float64(3.5)},
      {"sum", floats({kNaN, kNaN}), Scalar::float64(0.0)},
      {"mean", ints({1, 2}), Scalar::float64(1.5)},
      {"mean", floats({kNaN}), Scalar::float64(kNaN)},
      {"prod", ints({2, 3, 4}), Scalar::int64(24)},
      {"prod", floats({0.5, kNaN, 4.0}), Scalar::float64(2.0)},
      {"min", floats({kNaN, 2.0, 1.0}), Scalar::float64(1.0)},
      {"max", column_new(DType(DTypeKind::Int64Nullable), {Scalar::int64(1), Scalar::null(), Scalar::int64(5)}),
       Scalar::int64(5)},
      {"max", columnar::column_from_bool_vec({0, 1}), Scalar::boolean(true)},
      {"median", ints({3, 1, 2, 10}), Scalar::float64(2.5)},
      {"median", floats({3.0, kNaN, 1.0}), Scalar::float64(2.0)},
      {"skew", ints({1, 2, 3, 10}), Scalar::float64(1.763632614803888)},
      {"kurtosis", ints({1, 2, 3, 10}), Scalar::float64(3.228)},
      {"skew", ints({1, 2}), Scalar::float64(kNaN)},
      {"std", ints({1, 2, 3, 4}), Scalar::float64(1.2909944487358056)},
      {"var", floats({1.0, 2.0, 3.0, 4.0}), Scalar::float64(1.6666666666666667)},
      {"sem", floats({1.0, 2.0, 3.0, 4.0}), Scalar::float64(0.6454972243679028)},
      {"sem", floats({1.0}), Scalar::float64(kNaN)},
      {"sum", durations({1, types::kNaT, 2}), Scalar::timedelta64(3)},
      {"sum", durations({INT64_MAX, 1}), Scalar::timedelta64(types::kNaT)},
      {"mean", durations({1, 2}), Scalar::timedelta64(1)},
      {"min", durations({5, types::kNaT, 2}), Scalar::timedelta64(2)},
      {"median", durations({4, 1, 2}), Scalar::timedelta64(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " of " + types::scalar_fmt(c.want));
    const Series s = reduce_columns_by_name(frame_of({{"x", c.column}}), c.op);
    ASSERT_EQ(columnar::column_len(s.values), 1u);
    expect_scalar(value_at(s, 0), c.want);
  }
}

TEST(ColumnReduceByName, Refusals) {
  const Column word = texts({text("a")});
  struct Case {
    const char* op;
    DataFrame frame;
    const char* message;
  };
  const std::vector<Case> cases{
      {"mean", frame_of({{"i", ints({1})}, {"x", word}}), "could not convert column 'x' to numeric for mean"},
      {"median", frame_of({{"y", word}, {"x", word}}), "could not convert column 'y' to numeric for median"},
      {"foo", frame_of({{"i", ints({1})}}), "unknown reduce function: foo"},
      {"Sum", frame_of({{"f", floats({1.0})}}), "unknown reduce function: Sum"},
      {"prod", frame_of({{"d", durations({1})}}),
       "'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'prod'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(rejection_of([&] { reduce_columns_by_name(c.frame, c.op); }), c.message);
  }
  // Durations are not numbers for the standard error.
  EXPECT_NE(rejection_of([] { reduce_columns_by_name(frame_of({{"d", durations({1, 2})}}), "sem"); }), "no error");
  // A duration column passes the numeric check for every operation.
  EXPECT_EQ(rejection_of([] { reduce_columns_by_name(frame_of({{"d", durations({1, 2})}}), "std"); }), "no error");
}

TEST(ColumnReduceByName, ResultIsLabelledByTypedColumnLabels) {
  const DataFrame f =
      frame_with_column_range(frame_of({{"0", floats({1.0, 2.0})}, {"1", floats({3.0, 4.0})}}), {0, 2, 1});
  const std::vector<Series> results{reduce_columns_by_name(f, "sum"), reduce_columns_no_skip(f, "sum"),
                                    frame_count_columns(f)};
  for (const Series& s : results) {
    EXPECT_EQ(s.name.text, "");
    ASSERT_EQ(index::index_len(s.index), 2u);
    EXPECT_TRUE(index::index_values_slice(s.index)[1].is(types::IndexLabelKind::Int64));
    ASSERT_TRUE(s.index.range_span().has_value());
    EXPECT_EQ(*s.index.range_span(), (index::RangeSpan{0, 2, 1}));
  }
  expect_scalar(value_at(results[0], 1), Scalar::float64(7.0));
}

TEST(ColumnReduceNoSkip, MissingGivesTheMarkerAndOnlyTheNumericSetTakesPart) {
  const DataFrame f = frame_of({
      {"f", floats({1.0, kNaN})},
      {"i", ints({1, 2})},
      {"d", durations({1, types::kNaT})},
      {"b", columnar::column_from_bool_vec({1, 1})},
      {"s", texts({text("a"), text("b")})},
      {"bn", column_new(DType(DTypeKind::BoolNullable), {Scalar::boolean(true), Scalar::boolean(true)})},
  });
  const Series s = reduce_columns_no_skip(f, "sum");
  EXPECT_EQ(index_texts(s.index), (std::vector<std::string>{"f", "i", "d", "bn"}));
  EXPECT_TRUE(std::isnan(value_at(s, 0).as_f64()));
  expect_scalar(value_at(s, 1), Scalar::int64(3));
  EXPECT_TRUE(value_at(s, 2).is_missing());
  expect_scalar(value_at(s, 3), Scalar::int64(2));

  struct Case {
    const char* op;
    Column column;
    Scalar want;
  };
  const std::vector<Case> cases{
      {"mean", floats({1.0, kNaN}), Scalar::float64(kNaN)},
      {"mean", floats({1.0, 2.0}), Scalar::float64(1.5)},
      {"prod", ints({2, 5}), Scalar::int64(10)},
      {"max", floats({}), Scalar::null(types::NullKind::NaN)},
      {"std", ints({1, 2, 3, 4}), Scalar::float64(1.2909944487358056)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const Series one = frame_reduce_columns_noskip(frame_of({{"x", c.column}}), c.op, 0);
    ASSERT_EQ(columnar::column_len(one.values), 1u);
    expect_scalar(value_at(one, 0), c.want);
  }
  EXPECT_EQ(rejection_of([&] { reduce_columns_no_skip(f, "kurtosis"); }), "unknown reduce function: kurtosis");
  // No column of the set: nothing to refuse, an empty result.
  EXPECT_EQ(columnar::column_len(reduce_columns_no_skip(frame_of({{"s", texts({text("a")})}}), "foo").values), 0u);
}

TEST(ColumnReduceNumericOnly, NarrowsBeforeTheCheck) {
  const DataFrame f = frame_of({{"s", texts({text("a")})}, {"i", ints({4})}, {"d", durations({1})}});
  EXPECT_EQ(rejection_of([&] { frame_reduce_columns_named(f, "mean", false); }),
            "could not convert column 's' to numeric for mean");
  const Series s = frame_reduce_columns_named(f, "mean", true);
  EXPECT_EQ(index_texts(s.index), (std::vector<std::string>{"i"}));
  expect_scalar(value_at(s, 0), Scalar::float64(4.0));
}

// Columns of several kinds, large enough to pass the parallel gate.
DataFrame wide_frame(std::uint64_t columns, std::uint64_t rows) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < columns; ++j) {
    std::vector<double> f(rows);
    std::vector<std::int64_t> i(rows);
    for (std::uint64_t r = 0; r < rows; ++r) {
      const std::uint64_t h = (r * 2654435761u + j * 40503u) % 1000003u;
      f[r] = h % 17 == 0 ? kNaN : static_cast<double>(h) / 7.0 - 3.0;
      i[r] = static_cast<std::int64_t>(h % 1000) - 500;
    }
    pairs.emplace_back("f" + std::to_string(j), floats(std::move(f)));
    pairs.emplace_back("i" + std::to_string(j), ints(std::move(i)));
  }
  pairs.emplace_back("s", texts(std::vector<Scalar>(rows, Scalar::null())));
  return frame_of(std::move(pairs));
}

TEST(ColumnReduceParallel, SerialEqualsParallel) {
  const DataFrame f = wide_frame(6, 4096);
  for (const char* op : {"sum", "mean", "prod", "min", "max", "median", "std", "var", "sem", "skew", "kurtosis"}) {
    SCOPED_TRACE(op);
    std::vector<Series> runs;
    for (std::uint64_t workers : {1, 4}) {
      columnar::testing::WorkerCountGuard guard(workers);
      runs.push_back(reduce_columns_by_name(f, op));
      runs.push_back(reduce_columns_no_skip(f, op == std::string("sum") ? "mean" : "sum"));
    }
    for (std::size_t k = 0; k < 2; ++k) {
      const auto serial = columnar::column_values(runs[k].values);
      const auto parallel = columnar::column_values(runs[k + 2].values);
      ASSERT_EQ(serial.size(), parallel.size());
      for (std::size_t i = 0; i < serial.size(); ++i) {
        EXPECT_EQ(types::scalar_fmt(serial[i]), types::scalar_fmt(parallel[i])) << i;
      }
    }
  }
  columnar::testing::ParallelGuard parallel(4);
  EXPECT_EQ(rejection_of([&] { reduce_columns_by_name(f, "foo"); }), "unknown reduce function: foo");
}

// Workers build the columns of a lazy transpose as they claim them.
TEST(ColumnReduceParallel, LazyTransposeSerialEqualsParallel) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (int j = 0; j < 40; ++j) {
    std::vector<double> v(600);
    for (std::size_t r = 0; r < v.size(); ++r) v[r] = static_cast<double>((r * 7919 + j * 104729) % 1009) / 3.0;
    pairs.emplace_back("c" + std::to_string(j), floats(std::move(v)));
  }
  const DataFrame source = frame_of(std::move(pairs));
  std::vector<double> serial;
  {
    columnar::testing::WorkerCountGuard guard(1);
    serial = floats_of(reduce_columns_by_name(frame_transpose(source), "median"));
  }
  columnar::testing::ParallelGuard guard(4);
  const DataFrame t = frame_transpose(source);
  ASSERT_TRUE(t.store.is_lazy());
  ASSERT_EQ(serial.size(), 600u);
  EXPECT_EQ(floats_of(reduce_columns_by_name(t, "median")), serial);
}

TEST(ColumnCounts, ValidRowsPerColumn) {
  const DataFrame f = frame_with_column_range(
      frame_of({{"0", floats({1.0, kNaN, 3.0})}, {"1", texts({Scalar::null(), Scalar::null(), Scalar::null()})},
                {"2", column_new(DType(DTypeKind::Int64Nullable), {Scalar::int64(1), Scalar::null(), Scalar::int64(2)})}}),
      {0, 3, 1});
  const Series s = frame_count_columns(f);
  EXPECT_EQ(columnar::column_dtype(s.values), DType(DTypeKind::Int64));
  const auto counts = *columnar::column_i64_slice(s.values);
  EXPECT_EQ(std::vector<std::int64_t>(counts.begin(), counts.end()), (std::vector<std::int64_t>{2, 0, 2}));
  EXPECT_TRUE(s.index.range_span().has_value());

  const DataFrame no_rows = frame_of({{"a", ints({})}, {"b", floats({})}});
  const Series none = frame_count_columns(no_rows);
  const auto zeros = *columnar::column_i64_slice(none.values);
  EXPECT_EQ(std::vector<std::int64_t>(zeros.begin(), zeros.end()), (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(columnar::column_len(frame_count_columns(frame_from_column_map(index::default_range_index(3), {})).values),
            0u);
}

// A lazily transposed Float64 block whose frame row r is the source column cols[r]
// (NaN allowed, which the transpose itself never stores lazily).
DataFrame lazy_block(const std::vector<std::vector<double>>& cols) {
  std::vector<Column> sources;
  for (const auto& c : cols) sources.push_back(floats(c));
  const std::uint64_t width = cols.front().size();
  PlanPtr plan = transpose_plan_new(DType(DTypeKind::Float64), std::move(sources), width);
  ColumnLabels labels = column_labels_range(0, width);
  labels.range = index::RangeSpan{0, static_cast<std::int64_t>(width), 1};
  return DataFrame{index::default_range_index(static_cast<std::int64_t>(cols.size())), std::nullopt,
                   column_store_lazy(std::move(plan), 0), std::move(labels), std::nullopt, true};
}

std::vector<double> floats_of(const Series& s) {
  const auto v = columnar::column_values(s.values);
  std::vector<double> out;
  for (const Scalar& x : v) out.push_back(x.is(types::ScalarTag::Float64) ? x.as_f64() : kNaN);
  return out;
}

void expect_floats(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << i;
    } else {
      EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
    }
  }
}

TEST(DenseSumMean, TransposedFloatBlock) {
  // Frame rows are the source columns: row 0 = (1, 2, NaN), row 1 = (3, NaN, NaN).
  const DataFrame t = lazy_block({{1.0, 2.0, kNaN}, {3.0, kNaN, kNaN}});
  ASSERT_TRUE(t.store.is_lazy());
  struct Case {
    const char* what;
    bool rows;
    bool mean;
    std::uint64_t min_count;
    std::vector<double> want;
  };
  const std::vector<Case> cases{
      {"column sums", false, false, 0, {4.0, 2.0, 0.0}},
      {"column sums, min_count 1", false, false, 1, {4.0, 2.0, kNaN}},
      {"column means", false, true, 0, {2.0, 2.0, kNaN}},
      {"row sums", true, false, 0, {3.0, 3.0}},
      {"row sums, min_count above the columns", true, false, 4, {kNaN, kNaN}},
      {"row means", true, true, 0, {1.5, 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = c.rows ? frame_dense_row_reduce(t, c.mean ? 1 : 0, c.min_count)
                          : frame_dense_column_reduce(t, c.mean ? 1 : 0, c.min_count);
    ASSERT_TRUE(s.has_value());
    expect_floats(floats_of(*s), c.want);
  }
  const auto sums = dense_sum_mean_columns(t, false, 0);
  EXPECT_EQ(index_texts(sums->index), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(sums->index.range_span(), (std::optional<index::RangeSpan>(index::RangeSpan{0, 3, 1})));
  // A transpose of a clean float frame takes the path too; the general path agrees.
  const DataFrame clean = frame_transpose(frame_of({{"a", floats({1.0, 2.0})}, {"b", floats({3.0, 4.5})}}));
  ASSERT_TRUE(clean.store.is_lazy());
  expect_floats(floats_of(*dense_sum_mean_columns(clean, false, 0)), {4.0, 6.5});
  expect_floats(floats_of(*dense_sum_mean_rows(clean, true, 0)), {1.5, 3.75});
  expect_floats(floats_of(reduce_columns_by_name(t, "sum")), {4.0, 2.0, 0.0});
}

TEST(DenseSumMean, NotApplicable) {
  const DataFrame plain = frame_of({{"a", floats({1.0})}});
  const DataFrame ints_block = frame_transpose(frame_of({{"a", ints({1})}, {"b", ints({2})}}));
  ASSERT_TRUE(ints_block.store.is_lazy());
  for (const DataFrame* f : {&plain, &ints_block}) {
    EXPECT_FALSE(dense_sum_mean_columns(*f, false, 0).has_value());
    EXPECT_FALSE(dense_sum_mean_rows(*f, true, 0).has_value());
  }
}

}  // namespace column_reduce_test_local
}  // namespace
}  // namespace qv::frame
